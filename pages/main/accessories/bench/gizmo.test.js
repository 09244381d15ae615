// @vitest-environment happy-dom
import { Group, PerspectiveCamera } from 'three';
import { describe, expect, it } from 'vitest';
import { ReferenceLines, referenceHeights } from './gizmo.js';

describe('reference lines', () => {
  it('lie level across the pet for a level camera, labels apart, and hide behind the camera', () => {
    document.body.innerHTML = '';
    const root = new Group();
    root.scale.setScalar(0.5);
    root.updateMatrixWorld(true);
    const camera = new PerspectiveCamera(45, 1, 0.1, 100);
    camera.position.set(0, 0.4, 3);
    camera.updateMatrixWorld(true);
    const lines = new ReferenceLines(document, document.body);
    lines.update(root, referenceHeights(0.802), camera, 600, 600);
    const drawn = [...document.querySelectorAll('line')].map((l) => ['x1', 'y1', 'x2', 'y2'].map((k) => Number(l.getAttribute(k))));
    expect(drawn).toHaveLength(3);
    for (const [x1, y1, x2, y2] of drawn) {
      expect(y1).toBeCloseTo(y2, 1);
      expect(Math.abs(x2 - x1)).toBeGreaterThan(20);
    }
    expect(drawn[0][1]).toBeGreaterThan(drawn[1][1]); // the feet below the head top
    const labels = [...document.querySelectorAll('.acc-bench-line-label')];
    expect(labels.map((l) => l.textContent)).toEqual(['脚底 0', '头顶 0.776', '角尖 0.802']);
    const tops = labels.map((l) => Number(/, (-?[\d.]+)px/.exec(l.style.transform)[1]));
    expect(Math.abs(tops[2] - tops[1])).toBeGreaterThanOrEqual(17);

    camera.position.set(0, 0.4, -3); // looking away from the pet
    camera.updateMatrixWorld(true);
    lines.update(root, referenceHeights(0.802), camera, 600, 600);
    expect([...document.querySelectorAll('line')].every((l) => l.style.display === 'none')).toBe(true);
  });
});
