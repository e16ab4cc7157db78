// A second test reporter beside the readable one: a journey that was skipped or
// left as "todo" never ran to a verdict, so the run fails and names it instead
// of counting it among the passes.
export default async function* strictReporter(source) {
  const unfinished = [];
  for await (const event of source) {
    if (event.type !== 'test:pass' && event.type !== 'test:fail') continue;
    const { name, skip, todo, file } = event.data;
    if (skip !== undefined)
      unfinished.push(`skipped: ${name} (${skip === true ? 'no reason' : skip}) in ${file}`);
    else if (todo !== undefined)
      unfinished.push(`todo: ${name} (${todo === true ? 'no reason' : todo}) in ${file}`);
  }
  if (unfinished.length === 0) return;
  yield `\n${unfinished.length} test(s) did not run to a verdict:\n${unfinished.map((line) => `  ${line}`).join('\n')}\n`;
  process.exitCode = 1;
}
