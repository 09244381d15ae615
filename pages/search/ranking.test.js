import { describe, expect, it } from 'vitest';
import { NameRecords, score } from './pinyin/name_record.js';
import { MAX_RESULTS, rankApps } from './ranking.js';

const app = (name, path = `/apps/${name}.desktop`) => ({ name, path });
const names = (list) => list.map((a) => a.name);
const records = new NameRecords();

function rank(apps, query, { useCounts = {}, recent = [] } = {}) {
  return rankApps(apps, query, { records, useCounts, recent });
}

describe('rankApps', () => {
  it('orders by score first', () => {
    const apps = [app('企业微信'), app('微信读书'), app('微信'), app('Weixin Helper'), app('记事本')];
    // 微信 1000, 微信读书 900, 企业微信 800, Weixin Helper 900 by name
    expect(names(rank(apps, '微信'))).toEqual(['微信', '微信读书', '企业微信']);
    expect(names(rank(apps, 'weixin'))).toEqual(['Weixin Helper', '微信', '微信读书', '企业微信']);
  });

  it.each([
    ['use count, higher first', { useCounts: { '/apps/b': 3, '/apps/a': 1 } }, ['b', 'a', 'c']],
    ['then recent position, listed before unlisted', { recent: ['/apps/c'] }, ['c', 'a', 'b']],
    ['then the more recent first', { recent: ['/apps/b', '/apps/a'] }, ['b', 'a', 'c']],
    ['use count before recency', { useCounts: { '/apps/c': 2 }, recent: ['/apps/a'] }, ['c', 'a', 'b']],
    ['then name order', {}, ['a', 'b', 'c']],
  ])('breaks score ties by %s', (_, context, expected) => {
    const apps = [app('Tool b', '/apps/b'), app('Tool c', '/apps/c'), app('Tool a', '/apps/a')];
    const order = rank(apps, 'tool', context).map((a) => a.path.slice(-1));
    expect(order).toEqual(expected);
  });

  it('shows at most 12, dropping the 13th best', () => {
    const apps = Array.from({ length: 13 }, (_, i) => app(`Note ${String(i).padStart(2, '0')}`));
    const shown = rank(apps, 'note');
    expect(shown).toHaveLength(MAX_RESULTS);
    expect(names(shown)).not.toContain('Note 12');
  });

  it('with an empty query shows only recent programs, most recent first', () => {
    const apps = [app('A'), app('B'), app('C')];
    expect(rank(apps, '   ', { recent: ['/apps/C.desktop', '/gone', '/apps/A.desktop'] }).map((a) => a.name)).toEqual(['C', 'A']);
    expect(rank(apps, '')).toEqual([]);
  });

  it('keeps nothing that does not match', () => {
    expect(rank([app('微信'), app('Firefox')], 'zzz')).toEqual([]);
  });

  it('ignores a use count that is not a number', () => {
    const apps = [app('Tool b', '/apps/b'), app('Tool a', '/apps/a')];
    expect(names(rank(apps, 'tool', { useCounts: { '/apps/b': 'many' } }))).toEqual(['Tool a', 'Tool b']);
  });

  it('keeps exactly the order a full sort gives, across many ties and equal names', () => {
    // 40 matches: few scores, few use counts, some recent, repeated names in shuffled order.
    const apps = Array.from({ length: 40 }, (_, i) => app(i % 5 === 0 ? 'Tool' : `Tool ${'zyxwv'[(i * 7) % 5]}`, `/apps/${i}`));
    const useCounts = Object.fromEntries(apps.map((a, i) => [a.path, (i * 13) % 3]));
    const recent = ['/apps/33', '/apps/8', '/apps/21'];
    const pos = (a) => (recent.includes(a.path) ? recent.indexOf(a.path) : Infinity);
    const expected = apps
      .filter(() => true)
      .sort((a, b) => (a.name === 'Tool' ? 0 : 1) - (b.name === 'Tool' ? 0 : 1)
        || useCounts[b.path] - useCounts[a.path] || pos(a) - pos(b) || a.name.localeCompare(b.name))
      .slice(0, MAX_RESULTS);
    expect(rank(apps, 'tool', { useCounts, recent }).map((a) => a.path)).toEqual(expected.map((a) => a.path));
  });

  it('gives the same answer while typing on and deleting back as for each query afresh', () => {
    const apps = [app('微信'), app('Wx Tool'), app('Waxwing'), app('文件管理器'), app('Weather'), app('WPS文字'), app('Wexin')];
    const typed = ['w', 'wx', 'w', 'we', 'wei', 'weix', 'wei', 'w', 'wj', 'wjg', 'wjgl', '文', '文件', 'x', ''];
    const kept = typed.map((q) => names(rank(apps, q)));
    const fresh = typed.map((q) => names(rank([...apps], q)));
    expect(kept).toEqual(fresh);
    expect(kept[1]).toEqual(['Wx Tool', '微信']);
    expect(kept[9]).toEqual(['文件管理器']);
  });

  describe('while the query is edited, gives what ranking each query afresh gives', () => {
    // The plain rule, written out: score, use count, recent position, locale order of names.
    function ranked(apps, query, { useCounts, recent }) {
      const pos = (a) => (recent.includes(a.path) ? recent.indexOf(a.path) : Infinity);
      const uses = (a) => useCounts[a.path] ?? 0;
      return apps.map((a) => ({ a, s: score(records.get(a.name), query) })).filter((x) => x.s > 0)
        .sort((x, y) => y.s - x.s || uses(y.a) - uses(x.a) || pos(x.a) - pos(y.a) || x.a.name.localeCompare(y.a.name))
        .slice(0, MAX_RESULTS).map((x) => x.a.path);
    }
    const NAMES = ['微信', '企业微信', 'Wx Tool', 'Waxwing', '文件管理器', 'Weather', 'WPS文字', 'Wexin', '网易云音乐',
      '王者荣耀', 'Wine', 'wx', '无线网络', '微软拼音', 'WeChat Work', '五笔输入法', 'Writer', 'Wireshark', '迅雷', '新闻'];
    const baseApps = NAMES.map((n, i) => app(n, `/apps/${i}`));

    // Each step edits the query or changes what ranking reads between keystrokes.
    const EDITS = {
      type: (st, ch) => ({ ...st, query: st.query + ch }),
      erase: (st) => ({ ...st, query: st.query.slice(0, -1) }),
      replace: (st, text) => ({ ...st, query: text }),
      refresh: (st, add) => ({ ...st, apps: [...st.apps.filter((_, i) => i % 3 !== 1), ...add.map((n, i) => app(n, `/new/${n}${i}`))] }),
      launch: (st, k) => {
        const path = st.apps[k % st.apps.length].path;
        return { ...st, useCounts: { ...st.useCounts, [path]: (st.useCounts[path] ?? 0) + 1 }, recent: [path, ...st.recent.filter((p) => p !== path)] };
      },
    };
    const check = (steps) => {
      let st = { apps: baseApps, query: '', useCounts: {}, recent: [] };
      for (const [edit, arg] of steps) {
        st = EDITS[edit](st, arg);
        const shown = rankApps(st.apps, st.query, { records, useCounts: st.useCounts, recent: st.recent }).map((a) => a.path);
        if (st.query.trim()) expect(shown, `${edit} → "${st.query}"`).toEqual(ranked(st.apps, st.query, st));
      }
    };

    it.each([
      ['typed on, then deleted back', [['type', 'w'], ['type', 'x'], ['type', 'x'], ['erase'], ['erase'], ['type', 'e'], ['type', 'i'], ['erase'], ['erase']]],
      ['one letter becoming an initials query', [['type', 'w'], ['type', 'j'], ['type', 'g'], ['erase'], ['erase'], ['type', 'y'], ['type', 'y']]],
      ['replaced by a query that is no extension', [['replace', 'wei'], ['replace', 'we'], ['replace', 'xin'], ['replace', 'weixin'], ['replace', 'w x']]],
      ['the index refreshed between keystrokes', [['type', 'w'], ['type', 'e'], ['refresh', ['Weibo', '微博', 'Wework']], ['type', 'i'], ['erase'], ['refresh', []], ['erase']]],
      ['a launch between keystrokes, then deleting back', [['type', 'w'], ['type', 'x'], ['launch', 2], ['erase'], ['launch', 7], ['type', 'x'], ['erase'], ['launch', 7], ['erase'], ['type', 'w']]],
    ])('%s', (_, steps) => check(steps));

    it('over a long random walk of edits', () => {
      let seed = 7;
      const rand = (n) => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return seed % n;
      };
      const steps = [];
      for (let k = 0; k < 400; k++) {
        const r = rand(20);
        if (r < 9) steps.push(['type', 'wxeijnuyg 文微'[rand(13)]]);
        else if (r < 16) steps.push(['erase']);
        else if (r < 17) steps.push(['replace', ['w', 'we', 'x', '微', 'wj'][rand(5)]]);
        else if (r < 18) steps.push(['refresh', rand(2) ? ['Weixin Lite', '新微信'] : []]);
        else steps.push(['launch', rand(50)]);
      }
      check(steps);
    });
  });
});
