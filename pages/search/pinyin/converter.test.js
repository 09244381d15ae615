import { describe, expect, it } from 'vitest';
import { hanToSyllables } from './converter.js';
import { PHRASE_READINGS } from './phrases.js';

// Every curated reading, written out by hand without tones.
const CURATED = [
  ['重置', 'chong zhi'],
  ['重命名', 'chong ming ming'],
  ['重装', 'chong zhuang'],
  ['重裝', 'chong zhuang'],
  ['重做', 'chong zuo'],
  ['重载', 'chong zai'],
  ['重載', 'chong zai'],
  ['重写', 'chong xie'],
  ['重寫', 'chong xie'],
  ['重排', 'chong pai'],
  ['重连', 'chong lian'],
  ['重連', 'chong lian'],
  ['重绘', 'chong hui'],
  ['重繪', 'chong hui'],
  ['重设', 'chong she'],
  ['重設', 'chong she'],
  ['重定向', 'chong ding xiang'],
  ['重映射', 'chong ying she'],
  ['重签名', 'chong qian ming'],
  ['重采样', 'chong cai yang'],
  ['重编码', 'chong bian ma'],
  ['重分区', 'chong fen qu'],
  ['重放', 'chong fang'],
  ['重算', 'chong suan'],
  ['重入', 'chong ru'],
  ['音樂', 'yin yue'],
];

describe('hanToSyllables', () => {
  it('has a hand-written expectation for every curated phrase', () => {
    expect(CURATED.map(([p]) => p).sort()).toEqual(Object.keys(PHRASE_READINGS).sort());
  });

  it.each(CURATED)('reads the curated phrase %s as %s, alone and inside a name', (phrase, expected) => {
    expect(hanToSyllables(phrase).join(' ')).toBe(expected);
    expect(hanToSyllables(`系统${phrase}工具`).join(' ')).toBe(`xi tong ${expected} gong ju`);
  });

  it.each([
    ['行', 'xing'], // default reading alone
    ['银行', 'yin hang'],
    ['重量', 'zhong liang'], // the curated list leaves zhòng where it is right
    ['重启', 'chong qi'],
    ['重新', 'chong xin'],
    ['绿色', 'lv se'],
    ['女', 'nv'],
    ['了', 'liao'],
    ['𪚥字', '𪚥 zi'], // outside the table: stays itself, still one piece
  ])('%s → %s', (run, expected) => {
    expect(hanToSyllables(run).join(' ')).toBe(expected);
  });
});
