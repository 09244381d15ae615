// The frame both charts share: a card with a title, a legend and a plot of fixed
// height, shown as soon as the owner knows there is anything recorded at all (so the
// list below does not move when the bars arrive), redrawn at the plot's own width.
import './charts.css';
import { escapeHtml as esc } from '../../../shared/escape.js';
import { chartSvg } from './bar_chart.js';

const HEIGHT = 140;
/** Until the plot has been laid out (its panel hidden), it is drawn this wide. */
const FALLBACK_WIDTH = 640;

export class ChartFrame {
  constructor(root, title, emptyText) {
    this.root = root;
    this.emptyText = emptyText;
    root.classList.add('lumo-chart');
    root.hidden = true;
    root.innerHTML = `<div class="chart-head"><strong class="chart-title">${esc(title)}</strong><div class="chart-legend"></div></div><div class="chart-plot"></div>`;
    this.legend = root.querySelector('.chart-legend');
    this.plot = root.querySelector('.chart-plot');
    this.spec = null;
    this.width = 0;
    const Observer = root.ownerDocument.defaultView?.ResizeObserver;
    this.observer = Observer ? new Observer(() => this.#draw()) : null;
    this.observer?.observe(this.plot);
  }

  /** Shows or hides the card; what it shows comes with show(). */
  present(on) {
    this.root.hidden = !on;
  }

  /** Draws `spec` (see chartSvg, without the size) with its legend items [{cls, text}]; null says the days are empty. */
  show(spec, legend = []) {
    this.spec = spec;
    this.legend.innerHTML = legend.map(({ cls, text }) => `<span class="chart-key"><i class="${esc(cls)}"></i>${esc(text)}</span>`).join('');
    this.width = 0;
    this.#draw();
  }

  #draw() {
    if (!this.spec) {
      this.plot.innerHTML = `<p class="chart-empty">${esc(this.emptyText)}</p>`;
      return;
    }
    const measured = Math.floor(this.plot.clientWidth);
    const width = measured || this.width || FALLBACK_WIDTH;
    if (width === this.width && this.plot.firstChild) return;
    this.width = width;
    this.plot.innerHTML = chartSvg({ ...this.spec, width, height: HEIGHT });
  }

  dispose() {
    this.observer?.disconnect();
  }
}
