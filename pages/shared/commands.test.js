// The pet page and the shared scripts name every command and event through the one
// table in commands.js: a name written as text, or a table entry that does not
// exist, is found here before it silently misses the core or the other page.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseSync, Visitor } from 'vite';
import { describe, expect, it } from 'vitest';
import { COMMANDS, EVENTS } from './commands.js';

const PAGES = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const CHECKED = ['main', 'shared'];

// Which argument names the command or event, by the called function's name.
const NAME_ARGUMENT = { invoke: 0, listen: 0, once: 0, emit: 0, emitTo: 1 };
const TABLES = { COMMANDS, EVENTS };

function calleeName(callee) {
  if (callee.type === 'Identifier') return callee.name;
  if (callee.type === 'MemberExpression' && !callee.computed && callee.property.type === 'Identifier') {
    return callee.property.name;
  }
  return null;
}

const isText = (node) => (node.type === 'Literal' && typeof node.value === 'string') || node.type === 'TemplateLiteral';

/** "file:line: problem" for each name written as text and each unknown table entry in `source`. */
function nameProblems(file, source) {
  const { program, errors } = parseSync(file, source);
  const line = (offset) => source.slice(0, offset).split('\n').length;
  const problems = errors.map((e) => `${file}: does not parse: ${e.message}`);
  new Visitor({
    CallExpression(node) {
      const name = calleeName(node.callee);
      if (!Object.hasOwn(NAME_ARGUMENT, name)) return;
      const argument = node.arguments[NAME_ARGUMENT[name]];
      if (argument && isText(argument)) problems.push(`${file}:${line(node.start)}: ${name} with a name written as text`);
    },
    MemberExpression(node) {
      const table = node.object.type === 'Identifier' && !node.computed ? TABLES[node.object.name] : undefined;
      if (table && !Object.hasOwn(table, node.property.name)) {
        problems.push(`${file}:${line(node.start)}: ${node.object.name}.${node.property.name} is not in the table`);
      }
    },
  }).visit(program);
  return problems;
}

/** The checked page sources, relative to pages/. */
function pageSources() {
  return CHECKED.flatMap((folder) => readdirSync(join(PAGES, folder), { recursive: true }).map((f) => join(folder, String(f))))
    .filter((f) => f.endsWith('.js') && !f.endsWith('.test.js'));
}

describe('command and event names', () => {
  it.each([
    ["invoke('quit_app')", 1],
    ['host.emit(`lumo-${kind}`, payload)', 1],
    ["deps.listen('lumo-character', fn)", 1],
    ["emitTo('search', 'lumo-pref-state', {})", 1],
    ['invoke(COMMANDS.quitAp)', 1],
    ['once(EVENTS.backupRestord, fn)', 1],
    ['invoke(COMMANDS.quitApp); await listen(EVENTS.backupRestored, fn)', 0],
    ["emitTo('search', EVENTS.lumoPrefState, {})", 0],
    ["hostOp('window.set_position', { x: 1, y: 2 })", 0],
    ['invoke(command, args)', 0],
  ])('%s: %i problem(s)', (source, count) => {
    expect(nameProblems('fixture.js', `async function f() { ${source}; }`)).toHaveLength(count);
  });

  it('come from the table in every page source of the pet page and the shared scripts', () => {
    const files = pageSources();
    expect(files).toEqual(expect.arrayContaining(['main/main.js', 'main/character/character_manager.js', 'shared/restore_recovery.js']));
    const problems = files.flatMap((f) => nameProblems(f, readFileSync(join(PAGES, f), 'utf8')));
    expect(problems).toEqual([]);
  });
});
