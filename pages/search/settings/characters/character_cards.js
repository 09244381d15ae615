// What the characters body shows for a selection state published by the pet page:
// which states to take, and how each card and the two retry buttons read.

export const TEXT = Object.freeze({
  reading: '正在读取…',
  readingState: '正在读取角色状态…',
  noAnswer: '未收到桌宠响应，请确认桌宠已启动。',
  switchNoAnswer: '切换结果尚未返回，请重新读取当前状态。',
  stillLoading: '角色仍在加载，可重新读取当前状态。',
  unreachable: '暂时无法连接桌宠，请确认桌宠已启动后重试。',
  reload: '重新读取',
  retryLoad: '重试加载',
  retrySave: '重试保存',
  switching: '正在切换…',
  inUse: '使用中',
  retry: '重试',
  switch: '切换',
});

const idOrNull = (v) => v === null || typeof v === 'string';

/** A state message's payload, when it has the shape the pet page publishes. */
export function isSelectionState(s) {
  return s !== null && typeof s === 'object'
    && typeof s.authorityId === 'string' && Number.isInteger(s.revision)
    && idOrNull(s.currentId) && idOrNull(s.pendingId) && idOrNull(s.failedId)
    && typeof s.ready === 'boolean' && typeof s.message === 'string' && typeof s.unsaved === 'boolean';
}

/**
 * True when `next` may replace `last`: a state from the same authority with a lower
 * revision is an older answer arriving late. A new authority (the pet page loaded
 * again) always wins.
 */
export function acceptsState(last, next) {
  if (!isSelectionState(next)) return false;
  return !last || last.authorityId !== next.authorityId || next.revision >= last.revision;
}

/** One card under `state`: {current, text, disabled, pressed, label}. */
export function cardView(state, { id, displayName }) {
  const current = id === state.currentId;
  const pending = id === state.pendingId;
  let text = TEXT.switch;
  if (pending) text = TEXT.switching;
  else if (current) text = TEXT.inUse;
  else if (id === state.failedId) text = TEXT.retry;
  const disabled = !state.ready || pending || (current && state.pendingId === null);
  return { current, text, disabled, pressed: current, label: `${displayName}，${text}` };
}

/** The "read again" and "retry saving" buttons under `state`. */
export function retryButtonsView(state) {
  return {
    reloadHidden: state.ready || state.pendingId !== null,
    reloadText: state.ready ? TEXT.reload : TEXT.retryLoad,
    saveHidden: !state.unsaved,
  };
}
