// Whether a window point lies on the running pet, for the menus' right-click and
// outside-press routing and the session timer's hover.
import { hitsModel } from '../interaction/click_pick.js';

export function petHitTest(stage, win = window) {
  return (x, y) => {
    const root = stage.runtime?.root;
    if (!root) return false;
    root.updateWorldMatrix(true, true);
    return hitsModel(root, stage.camera, x, y, win.innerWidth, win.innerHeight);
  };
}
