// Keeps the drawn day groups in step with the listed days, touching only what changed:
// a day whose state is as it was is not formatted, compared or measured again, new
// rows are put in after the drawn ones, and a head changes its text in place. A click
// on a long list then costs about the same as on a short one, and the element that
// has the focus stays where it is.
import {
  DAY_BODY_OPEN, dayBodyParts, dayClass, dayHeadInner, dayHtml, monthHeadingHtml,
} from './day_groups.js';
import { dayKey } from './formats.js';

/** Elements from markup, in order. */
function elements(doc, html) {
  const template = doc.createElement('template');
  template.innerHTML = html;
  return [...template.content.children];
}

/**
 * Puts `parts` ({ key, html }) into `parent` in order, reusing the elements of `drawn`
 * whose key and markup are the same; answers what is drawn now ({ key, html, el }).
 */
function patchChildren(parent, drawn, parts) {
  const old = new Map(drawn.map((d) => [d.key, d]));
  const fresh = [];
  const now = parts.map((p) => {
    const was = old.get(p.key);
    if (was && was.html === p.html) return was;
    const d = { key: p.key, html: p.html, el: null };
    fresh.push(d);
    return d;
  });
  if (fresh.length) {
    const made = elements(parent.ownerDocument, fresh.map((d) => d.html).join(''));
    fresh.forEach((d, i) => { d.el = made[i]; });
  }
  placeInOrder(parent, now.map((d) => d.el));
  return now;
}

/** Moves `wanted` into the first places of `parent` in order; removes any child after them. */
function placeInOrder(parent, wanted) {
  const kids = parent.children;
  wanted.forEach((el, i) => {
    if (kids[i] !== el) parent.insertBefore(el, kids[i] ?? null);
  });
  while (kids.length > wanted.length) kids[kids.length - 1].remove();
}

// What a day's head and body are drawn from: when these are as they were, so is the day.
const headKey = (day, today) => `${day.count}|${day.effectiveSeconds}|${day.expanded}|${today}`;
const bodySig = (day) => [day.sessions, day.loading, day.error, day.hasMore, day.count];

export class GroupsDrawing {
  /** @param {HTMLElement} root the element that holds the groups, and nothing else */
  constructor(root) {
    this.root = root;
    this.drawn = new Map();
    this.headings = new Map();
    this.detailSig = null;
  }

  /** Draws `state.days` (and the open detail) as of `now`, with month headings when asked. */
  draw(state, now, monthHeadings) {
    const today = dayKey(now);
    const detailSig = [state.openSession, state.busySession, state.detail, state.detailError, state.detailRetrying];
    const detailChanged = !this.detailSig || detailSig.some((v, i) => v !== this.detailSig[i]);
    this.detailSig = detailSig;

    // Days not drawn yet are built from one piece of markup, as a first page is.
    const made = this.#made(state.days.filter((day) => !this.drawn.has(day.date)), state, now, today);
    const wanted = [];
    const drawn = new Map();
    const headings = new Map();
    let month = '';
    for (const day of state.days) {
      const m = day.date.slice(0, 7);
      if (monthHeadings && m !== month) {
        const heading = this.headings.get(m) ?? elements(this.root.ownerDocument, monthHeadingHtml(day.date))[0];
        headings.set(m, heading);
        wanted.push(heading);
      }
      month = m;
      const d = made.get(day.date) ?? this.#drawDay(this.drawn.get(day.date), day, state, now, today, detailChanged);
      drawn.set(day.date, d);
      wanted.push(d.section);
    }
    this.drawn = drawn;
    this.headings = headings;
    placeInOrder(this.root, wanted);
  }

  /** The groups of `days`, made at once, by date. */
  #made(days, state, now, today) {
    const made = new Map();
    if (!days.length) return made;
    const bodies = days.map((day) => (day.expanded ? dayBodyParts(day, state) : null));
    elements(this.root.ownerDocument, days.map((day, i) => dayHtml(day, now, bodies[i])).join('')).forEach((section, i) => {
      const day = days[i];
      const body = bodies[i] ? section.lastElementChild : null;
      const parts = bodies[i] ? bodies[i].map((p, k) => ({ ...p, el: body.children[k] })) : [];
      made.set(day.date, {
        section, head: section.firstElementChild, inner: dayHeadInner(day, now),
        headKey: headKey(day, today),
        sig: bodies[i] ? bodySig(day) : null, body, parts,
      });
    });
    return made;
  }

  /** The next draw builds this day's body anew (a fold left its styles on it). */
  forget(date) {
    const d = this.drawn.get(date);
    if (d?.body) {
      d.body.remove();
      d.body = null;
      d.parts = [];
    }
  }

  #drawDay(d, day, state, now, today, detailChanged) {
    const key = headKey(day, today);
    if (d.headKey !== key) {
      const inner = dayHeadInner(day, now);
      if (d.inner !== inner) d.head.innerHTML = inner;
      d.inner = inner;
      d.head.setAttribute('aria-expanded', String(day.expanded));
      d.section.className = dayClass(day);
      d.headKey = key;
    }
    if (!day.expanded) {
      d.body?.remove();
      Object.assign(d, { body: null, parts: [], sig: null });
      return d;
    }
    const sig = bodySig(day);
    const same = d.body && d.sig && !detailChanged && sig.every((v, i) => v === d.sig[i]);
    if (same) return d;
    d.sig = sig;
    const parts = dayBodyParts(day, state);
    if (!d.body) {
      d.body = elements(this.root.ownerDocument, `${DAY_BODY_OPEN}</div>`)[0];
      d.parts = [];
      d.section.append(d.body);
    }
    d.parts = patchChildren(d.body, d.parts, parts);
    return d;
  }
}
