import { expect, it } from 'vitest';
import { normalizeNodeName } from './node_names.js';

it.each([
  ['Lumo_Eye_Expression.L', 'Lumo_Eye_ExpressionL'],
  ['DEF-hand.R', 'DEF-handR'],
  ['a b\tc', 'a_b_c'],
  ['[x]:y/z.w', 'xyzw'],
  ['DEF-head', 'DEF-head'],
  ['', ''],
])('normalises %j to %j', (name, expected) => {
  expect(normalizeNodeName(name)).toBe(expected);
});
