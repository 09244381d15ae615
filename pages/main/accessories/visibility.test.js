import { describe, expect, it } from 'vitest';
import { conditionVisible, sessionActivity } from './visibility.js';

describe('when an activity prop may show', () => {
  const work = { activityId: 'work', paused: false };
  it.each([
    ['no condition, no session', undefined, null, false, true],
    ['work prop, work clip running', 'work', work, true, true],
    ['work prop, work session but the clip not (yet) running', 'work', work, false, false],
    ['work prop, paused work session', 'work', { ...work, paused: true }, true, false],
    ['work prop, movie session', 'work', { activityId: 'movie', paused: false }, false, false],
    ['movie prop, movie session', 'movie', { activityId: 'movie', paused: false }, false, true],
    ['movie prop, no session', 'movie', null, false, false],
  ])('%s', (_name, activityOnly, session, realWork, shown) => {
    expect(conditionVisible(activityOnly, sessionActivity(session), realWork)).toBe(shown);
  });
});
