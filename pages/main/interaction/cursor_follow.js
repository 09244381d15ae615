// Every pointer move over the page hands the cursor to the running character, whose
// head and eyes follow it.

export class CursorFollow {
  /** @param {{characters: {setCursor: (x: number, y: number) => void}, win?: Window}} o */
  constructor({ characters, win = window }) {
    this.characters = characters;
    this.win = win;
    this.onMove = (e) => this.characters.setCursor(e.clientX, e.clientY);
    win.addEventListener('pointermove', this.onMove);
  }

  dispose() {
    this.win.removeEventListener('pointermove', this.onMove);
  }
}
