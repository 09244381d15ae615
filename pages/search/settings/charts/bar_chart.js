// A column chart drawn as SVG in CSS pixels: one column per day, stacked segments,
// horizontal grid lines at the ticks, an optional dashed cap line. Edges fall on whole
// pixels (lines on half pixels) so it stays sharp at any whole scale factor.
import { escapeHtml as esc } from '../../../shared/escape.js';
import { shortDate } from './chart_days.js';

export const MARGIN = { left: 48, right: 18, top: 12, bottom: 24 };
/** Every seventh day, counted back from the newest, carries its date under the axis. */
const LABEL_EVERY = 7;

/** The plotting area of a chart `width` × `height`. */
export function plotArea(width, height) {
  const bottom = height - MARGIN.bottom;
  return { left: MARGIN.left, right: width - MARGIN.right, top: MARGIN.top, bottom, height: bottom - MARGIN.top };
}

/** The pixel row of `value` on an axis from 0 (the bottom) to `top`. */
export const valueY = (value, top, plot) => plot.bottom - Math.round((Math.min(value, top) / top) * plot.height);

/**
 * The stacked rectangles of one column: [{series, value, y, height}], bottom first,
 * zero segments left out; a value too small for a pixel still gets one.
 */
export function stackColumn(segments, top, plot) {
  const rects = [];
  let base = plot.bottom;
  let sum = 0;
  for (const { series, value } of segments) {
    if (!(value > 0)) continue;
    sum += value;
    let y = valueY(sum, top, plot);
    if (y >= base) y = base - 1;
    rects.push({ series, value, y, height: base - y });
    base = y;
  }
  return rects;
}

/**
 * @param {{
 *   width: number, height: number, label: string,
 *   columns: {date: string, segments: {series: string, value: number}[], title: string}[],
 *   scale: {top: number, ticks: number[]}, tickLabel: (v: number) => string,
 *   cap?: {value: number, title: string} | null,
 * }} spec
 */
export function chartSvg({ width, height, label, columns, scale, tickLabel, cap = null }) {
  const plot = plotArea(width, height);
  const slot = (plot.right - plot.left) / Math.max(1, columns.length);
  const barWidth = Math.max(2, Math.round(slot * 0.62));
  const parts = [];

  for (const tick of scale.ticks) {
    const y = valueY(tick, scale.top, plot) + 0.5;
    parts.push(`<line class="chart-grid${tick === 0 ? ' chart-axis' : ''}" x1="${plot.left}" x2="${plot.right}" y1="${y}" y2="${y}"/>`,
      `<text class="chart-tick" x="${plot.left - 8}" y="${y}" dy="0.35em" text-anchor="end">${esc(tickLabel(tick))}</text>`);
  }

  columns.forEach((column, i) => {
    const x = Math.round(plot.left + i * slot + (slot - barWidth) / 2);
    const rects = stackColumn(column.segments, scale.top, plot).map((r) => (
      `<rect class="chart-bar chart-series-${esc(r.series)}" data-series="${esc(r.series)}" data-value="${r.value}" x="${x}" y="${r.y}" width="${barWidth}" height="${r.height}"/>`));
    const hitX = Math.round(plot.left + i * slot);
    const hitWidth = Math.round(plot.left + (i + 1) * slot) - hitX;
    parts.push(`<g class="chart-column" data-date="${esc(column.date)}"><title>${esc(column.title)}</title>`
      + `<rect class="chart-hit" x="${hitX}" y="${plot.top}" width="${hitWidth}" height="${plot.height}"/>${rects.join('')}</g>`);
    if ((columns.length - 1 - i) % LABEL_EVERY === 0) {
      parts.push(`<text class="chart-day" x="${x + barWidth / 2}" y="${height - 6}" text-anchor="middle">${esc(shortDate(column.date))}</text>`);
    }
  });

  if (cap && cap.value > 0) {
    const y = valueY(cap.value, scale.top, plot) + 0.5;
    parts.push(`<line class="chart-cap" data-value="${cap.value}" x1="${plot.left}" x2="${plot.right}" y1="${y}" y2="${y}"><title>${esc(cap.title)}</title></line>`);
  }

  return `<svg class="chart-svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}" role="img" aria-label="${esc(label)}">${parts.join('')}</svg>`;
}
