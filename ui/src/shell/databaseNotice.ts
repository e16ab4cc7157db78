import { takeDatabaseNotice, type DatabaseNotice } from '@/bridge/databaseClient';
import { alertDialog } from './dialog';

export const DATABASE_NOTICE_TITLE = 'Your study data was repaired';

/** What the student reads after a damaged database was set aside: what happened, what was kept, what comes next. */
export function databaseNoticeText(notice: DatabaseNotice): string {
  const parts = [
    'The file that keeps your study data on this computer was damaged, so Kestrel set it aside and started a new one.',
  ];
  if (notice.kept > 0 && !notice.lostSome) {
    parts.push("Work that hadn't reached the server yet was kept and will still be sent.");
  } else if (notice.kept > 0) {
    parts.push(
      "Some work that hadn't reached the server yet was kept and will still be sent; the rest could not be read back.",
    );
  } else if (notice.lostSome) {
    parts.push("Anything that hadn't reached the server yet could not be read back.");
  }
  parts.push("Your question bank will download again, now or the next time you're online.");
  return parts.join(' ');
}

/** Tells the student once when the core replaced a damaged database; nothing when it did not. */
export async function showDatabaseNotice(): Promise<void> {
  let notice: DatabaseNotice | null;
  try {
    notice = await takeDatabaseNotice();
  } catch (error) {
    console.warn('[db] could not read the repair notice', error);
    return;
  }
  if (!notice) return;
  void alertDialog({ title: DATABASE_NOTICE_TITLE, message: databaseNoticeText(notice) });
}
