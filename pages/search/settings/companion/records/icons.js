// Line icons of the activities, drawn with the current text colour.
const svg = (body) => `<svg class="records-icon" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round">${body}</svg>`;

const ICONS = {
  movie: svg('<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M7 5v14M17 5v14M3 9.5h4M3 14.5h4M17 9.5h4M17 14.5h4"/>'),
  work: svg('<rect x="5" y="5" width="14" height="10" rx="1.5"/><path d="M3 18.5h18"/>'),
  game: svg('<path d="M7.5 8h9a4 4 0 0 1 3.9 4.9l-.7 3.2a2.3 2.3 0 0 1-4 .9L14 15.2h-4L8.3 17a2.3 2.3 0 0 1-4-.9l-.7-3.2A4 4 0 0 1 7.5 8z"/><path d="M8 10.5v3M6.5 12h3M15.5 11.2h.01M17.2 12.8h.01"/>'),
  sleep: svg('<path d="M19.5 14.5A7.5 7.5 0 0 1 9.5 4.5a7.5 7.5 0 1 0 10 10z"/>'),
};

/** The activity's icon in its colour; activities without one of their own use the laptop. */
export const activityIcon = (id) => (ICONS[id] ? ICONS[id].replace('class="records-icon"', `class="records-icon activity-${id}"`) : ICONS.work);

export const CHEVRON = '<svg class="records-chevron" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M6 9l6 6 6-6"/></svg>';
