import { describe, expect, it } from 'vitest';
import { liesOnAMonitor, monitorRects, parseStoredPosition, positionText, rescuePosition } from './window_position.js';

describe('parseStoredPosition', () => {
  it.each([
    [null, null, false],
    [positionText({ x: 1500, y: 200 }), { x: 1500, y: 200 }, false],
    [positionText({ x: -1200, y: -40 }), { x: -1200, y: -40 }, false],
    ['{"schemaVersion":1,"x":1500', null, true], // not JSON
    ['[1500,200]', null, true],
    ['"1500,200"', null, true],
    ['{"x":1500,"y":200}', null, true], // no schema version
    ['{"schemaVersion":2,"x":1500,"y":200}', null, true],
    ['{"schemaVersion":1,"x":"1500","y":200}', null, true],
    ['{"schemaVersion":1,"x":1500.5,"y":200}', null, true],
    ['{"schemaVersion":1,"x":1e300,"y":200}', null, true], // absurd
    ['{"schemaVersion":1,"x":1500,"y":-2000000}', null, true],
  ])('%s → %o (error %s)', (text, position, error) => {
    const got = parseStoredPosition(text);
    expect(got.position).toEqual(position);
    expect(got.error !== null).toBe(error);
  });
});

// The harness's two heads side by side; the left one has a 40 px panel at the bottom.
const twoHeads = monitorRects([
  { position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } } },
  { position: { x: 1920, y: 0 }, size: { width: 1920, height: 1080 }, workArea: { position: { x: 1920, y: 0 }, size: { width: 1920, height: 1080 } } },
]);
const leftHead = twoHeads.slice(0, 1);
const win = (x, y) => ({ x, y, width: 600, height: 600 });

describe('where the window may be and where it is rescued to', () => {
  it.each([
    // window, monitors, lies on a monitor, rescued to
    [win(100, 100), leftHead, true, null],
    [win(1500, 200), leftHead, true, null], // dragged against the right edge: 420 of 600 px on screen
    [win(1720, 200), leftHead, true, null], // exactly a third on screen
    [win(1721, 200), leftHead, false, { x: 1320, y: 200 }],
    [win(2400, 200), twoHeads, true, null],
    [win(2400, 200), leftHead, false, { x: 1320, y: 200 }], // its head was removed
    [win(2400, 900), leftHead, false, { x: 1320, y: 440 }], // into the work area, above the panel
    [win(-900, -900), leftHead, false, { x: 0, y: 0 }],
    [win(300, 5000), leftHead, false, { x: 300, y: 440 }],
    [win(2400, 200), [], false, null], // no monitor known: leave it
  ])('%o on %# → %s, %o', (rect, monitors, lies, rescued) => {
    expect(liesOnAMonitor(rect, monitors)).toBe(lies);
    expect(rescuePosition(rect, monitors)).toEqual(rescued);
  });

  it('rescues onto the nearest monitor, not the first', () => {
    const threeInARow = monitorRects([0, 1920, 3840].map((x) => ({ position: { x, y: 0 }, size: { width: 1920, height: 1080 } })));
    const withoutMiddle = [threeInARow[0], threeInARow[2]];
    expect(rescuePosition(win(2900, 100), withoutMiddle)).toEqual({ x: 3840, y: 100 });
    expect(rescuePosition(win(2000, 100), withoutMiddle)).toEqual({ x: 1320, y: 100 });
  });

  it('ignores monitor rows without a usable rectangle', () => {
    expect(monitorRects([null, { position: { x: 0, y: 0 }, size: { width: 0, height: 10 } }, { size: { width: 5 } }])).toEqual([]);
  });
});
