// The setup screen's exam date: three lists, day, month and year, chosen the
// way a student does with the keyboard (focus a list, type what it shows).
import { Key } from 'selenium-webdriver';
import { waitForShown } from './page.js';

/** The calendar day `offset` days from today in the page's own time zone. */
export async function pageDay(driver, offset) {
  const { day, month, monthName, year, iso } = await driver.executeScript(
    `const d = new Date();
     d.setDate(d.getDate() + arguments[0]);
     const pad = (n) => String(n).padStart(2, '0');
     return {
       day: d.getDate(), month: d.getMonth() + 1, year: d.getFullYear(),
       monthName: d.toLocaleString('en-GB', { month: 'long' }),
       iso: d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()),
     };`,
    offset,
  );
  return { day, month, monthName, year, iso };
}

/** The shown value of one of the three lists. */
export function chosenPart(driver, part) {
  return driver.executeScript(
    `return document.querySelector('[data-test="exam-' + arguments[0] + '"]').value;`,
    part,
  );
}

/**
 * Chooses `day` (a pageDay answer) in the three lists by typing into each one:
 * a list picks the option whose text starts with what is typed. A list joins
 * keys typed within a second into one search, so type into each list once.
 */
export async function chooseExamDate(driver, { day, monthName, year }) {
  const typed = { day: String(day), month: monthName, year: String(year) };
  for (const part of ['day', 'month', 'year']) {
    const list = await waitForShown(driver, `[data-test="exam-${part}"]`);
    await list.sendKeys(typed[part]);
  }
  // Leaving the last list settles the choice as a student tabbing on would.
  await driver.actions().sendKeys(Key.TAB).perform();
}

/** Sets the three lists to `day` (a pageDay answer) as one change each, without typing. */
export async function setExamDate(driver, { day, month, year }) {
  await driver.executeScript(
    `for (const [part, value] of Object.entries(arguments[0])) {
       const list = document.querySelector('[data-test="exam-' + part + '"]');
       list.value = String(value);
       list.dispatchEvent(new Event('change', { bubbles: true }));
     }`,
    { day, month, year },
  );
}
