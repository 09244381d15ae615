// The menus room: the toast, the radial menu, the companion menu and the duration
// picker, and the page-wide routing of right-clicks, presses, keys and focus loss
// that opens and closes them (and the companion dialogs).
import { CompanionMenu } from './companion_menu.js';
import { DurationPicker } from './duration_picker.js';
import { Radial } from './radial.js';
import { Toast } from './toast.js';

export class Menus {
  /**
   * @param {{doc?: Document, win?: Window, lock: object, invoke: Function,
   *   petRect: () => object|null, hitPet: (x: number, y: number) => boolean,
   *   companion: {durationConfirmed: Function, switchDialog: object, recovery: object},
   *   onRemind?: () => void}} o
   */
  constructor({ doc = document, win = window, lock, invoke, petRect, hitPet, companion, onRemind = null }) {
    this.doc = doc;
    this.win = win;
    this.hitPet = hitPet;
    this.companion = companion;
    this.toast = new Toast({ doc, win });
    this.radial = new Radial({ doc, win, lock, petRect, invoke, onAnim: () => this.menu.show(), onRemind });
    this.menu = new CompanionMenu({
      doc, win, lock, petRect, radial: this.radial,
      onChoose: (label) => { this.menu.close(); this.picker.show(label); },
    });
    this.picker = new DurationPicker({ doc, win, lock, onConfirm: (label, seconds) => companion.durationConfirmed(label, seconds) });

    this.onContextMenu = this.onContextMenu.bind(this);
    this.onMouseDown = this.onMouseDown.bind(this);
    this.onPointerDown = this.onPointerDown.bind(this);
    this.onKeyDown = this.onKeyDown.bind(this);
    this.onBlur = () => companion.switchDialog.close();
    doc.addEventListener('contextmenu', this.onContextMenu);
    doc.addEventListener('mousedown', this.onMouseDown);
    doc.addEventListener('pointerdown', this.onPointerDown);
    doc.addEventListener('keydown', this.onKeyDown);
    win.addEventListener('blur', this.onBlur);
  }

  dialogUp() {
    return this.companion.recovery.visible || this.companion.switchDialog.visible;
  }

  onContextMenu(event) {
    event.preventDefault();
    if (this.dialogUp() || this.radial.contains(event.target) || this.menu.contains(event.target)) return;
    if (this.menu.isOpen) this.menu.close();
    else if (this.radial.isOpen) this.radial.close();
    else if (this.hitPet(event.clientX, event.clientY)) this.radial.show();
  }

  onMouseDown(event) {
    if (!this.radial.isOpen || event.button === 2) return;
    if (event.button === 0 && this.hitPet(event.clientX, event.clientY)) return;
    if (!this.radial.contains(event.target)) this.radial.close();
  }

  onPointerDown(event) {
    if (event.button === 0 && this.hitPet(event.clientX, event.clientY)) return;
    const { switchDialog } = this.companion;
    if (switchDialog.visible && !switchDialog.contains(event.target)) switchDialog.close();
    // A right-click leaves the companion menu to the context-menu step, which closes
    // only the menu (a right-click on the pet must not also open the radial).
    if (event.button !== 2 && this.menu.isOpen && !this.menu.contains(event.target)) this.menu.close();
    if (this.picker.visible && !this.picker.contains(event.target)) this.picker.hide();
  }

  onKeyDown(event) {
    const { recovery, switchDialog } = this.companion;
    if (recovery.visible) recovery.key(event);
    else if (switchDialog.visible) switchDialog.key(event);
    else if (event.key === 'Escape') {
      if (this.picker.visible) this.picker.hide();
      else if (this.menu.isOpen) this.menu.close();
      else this.radial.close();
    }
  }

  /** A click on the pet closes the switch dialog and every menu. */
  closeForPetClick() {
    this.companion.switchDialog.close();
    this.radial.close();
    this.menu.close();
    this.picker.hide();
  }

  /** Frame step (overlays): the toast follows the pet. */
  place(rect) {
    this.toast.place(rect);
  }

  dispose() {
    this.doc.removeEventListener('contextmenu', this.onContextMenu);
    this.doc.removeEventListener('mousedown', this.onMouseDown);
    this.doc.removeEventListener('pointerdown', this.onPointerDown);
    this.doc.removeEventListener('keydown', this.onKeyDown);
    this.win.removeEventListener('blur', this.onBlur);
    for (const part of [this.picker, this.menu, this.radial, this.toast]) part.dispose();
  }
}
