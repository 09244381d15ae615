import { describe, expect, it } from 'vitest';
import { getProfile } from '../../shared/characters.js';
import { sampleClip, validateExpressionFile } from './expression_data.js';

const profile = getProfile('lumo01');
const PREFIX = '[lumo01] characters/lumo01/Lumo_GameRig_Expressions.json: ';

function file(patch = {}, track = [[0, 0]]) {
  return {
    schemaVersion: 1,
    fps: 24,
    clips: {
      Jump: {
        duration: 2, loop: false, autoBlink: false, interpolation: 'STEP',
        tracks: { Eye_L: track, Eye_R: [[0, 0]], Mouth: [[0, 0], [1, 2]] },
        ...patch,
      },
    },
  };
}

describe('expression file validation', () => {
  it('accepts a well-formed file and returns it', () => {
    const data = file();
    expect(validateExpressionFile(profile, data)).toBe(data);
  });

  it.each([
    ['schema 2', { ...file(), schemaVersion: 2 }, 'schemaVersion 必须为 1，fps 必须是有限正数'],
    ['fps 0', { ...file(), fps: 0 }, 'schemaVersion 必须为 1，fps 必须是有限正数'],
    ['not an object', [], 'schemaVersion 必须为 1，fps 必须是有限正数'],
    ['no clips', { ...file(), clips: {} }, 'clips 必须是非空对象'],
    ['blank clip name', { ...file(), clips: { ' ': file().clips.Jump } }, ' : 动画名或时长非法'],
    ['infinite duration', file({ duration: Infinity }), 'Jump: 动画名或时长非法'],
    ['loop not boolean', file({ loop: 1 }), 'Jump: loop/autoBlink/STEP 配置非法'],
    ['linear', file({ interpolation: 'LINEAR' }), 'Jump: loop/autoBlink/STEP 配置非法'],
    ['four tracks', file({ tracks: { Eye_L: [[0, 0]], Eye_R: [[0, 0]], Mouth: [[0, 0]], Brow: [[0, 0]] } }), 'Jump: 必须包含且仅包含三条表情轨道'],
    ['wrong track name', file({ tracks: { Eye_L: [[0, 0]], Eye_R: [[0, 0]], Nose: [[0, 0]] } }), 'Jump/Mouth: 轨道缺失或为空'],
    ['empty track', file({}, []), 'Jump/Eye_L: 轨道缺失或为空'],
    ['three-element event', file({}, [[0, 0, 1]]), 'Jump/Eye_L: 事件格式必须为 [时间, 编号]'],
    ['track starting at 0.1 s', file({}, [[0.1, 0]]), 'Jump/Eye_L: 时间必须从 0 开始、严格递增且不超过时长'],
    ['duplicate times', file({}, [[0, 0], [1, 1], [1, 2]]), 'Jump/Eye_L: 时间必须从 0 开始、严格递增且不超过时长'],
    ['time past the duration', file({}, [[0, 0], [2.01, 1]]), 'Jump/Eye_L: 时间必须从 0 开始、严格递增且不超过时长'],
    ['cell 6', file({}, [[0, 6]]), 'Jump/Eye_L: 表情编号必须为 0～5 的整数'],
    ['cell 2.5', file({}, [[0, 2.5]]), 'Jump/Eye_L: 表情编号必须为 0～5 的整数'],
  ])('rejects %s', (_, data, message) => {
    expect(() => validateExpressionFile(profile, data)).toThrow(PREFIX + message);
  });

  it('accepts an event exactly at the duration', () => {
    expect(() => validateExpressionFile(profile, file({}, [[0, 0], [2, 1]]))).not.toThrow();
  });
});

describe('sampling a clip', () => {
  const clip = file({
    tracks: { Eye_L: [[0, 0], [0.125, 3], [1.5, 0]], Eye_R: [[0, 1]], Mouth: [[0, 0], [0.125, 2]] },
  }).clips.Jump;
  it.each([
    [0, [0, 1, 0]],
    [0.1249, [0, 1, 0]],
    [0.125, [3, 1, 2]],
    [1.5, [0, 1, 2]],
    [9, [0, 1, 2]],
  ])('at %s s shows %j', (time, cells) => {
    expect(sampleClip(clip, time)).toEqual(cells);
  });

  it('shows cell 0 everywhere without a clip', () => {
    expect(sampleClip(null, 1)).toEqual([0, 0, 0]);
  });
});
