// Moving the selection over the tiles from the search input.

/**
 * What a key press on the input does to the selection.
 * @param {{key: string, shiftKey?: boolean, ctrlKey?: boolean, altKey?: boolean, metaKey?: boolean,
 *          repeat?: boolean, isComposing?: boolean, keyCode?: number}} e
 * @param {number} selected
 * @param {number} count tiles shown
 * @returns {{select: number} | {launch: true} | null} null: the key keeps its ordinary effect
 */
export function keyAction(e, selected, count) {
  if (e.isComposing || e.keyCode === 229) return null;
  const last = Math.max(0, count - 1);
  const modified = e.ctrlKey || e.altKey || e.metaKey || e.shiftKey;
  switch (e.key) {
    case 'ArrowRight':
      return count > 0 && !modified ? { select: Math.min(selected + 1, last) } : null;
    case 'ArrowLeft':
      return count > 0 && !modified ? { select: Math.max(selected - 1, 0) } : null;
    case 'ArrowDown':
      return { select: Math.min(selected + 4, last) };
    case 'ArrowUp':
      return { select: Math.max(selected - 4, 0) };
    case 'Tab':
      if (count === 0) return null;
      return { select: (selected + (e.shiftKey ? -1 : 1) + count) % count };
    case 'Enter':
      return !e.repeat && selected >= 0 && selected < count ? { launch: true } : null;
    default:
      return null;
  }
}
