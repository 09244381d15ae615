// The records panel's fixed frame: stat boxes, filters, the custom range and the list.
import { dropdownHtml } from './dropdown.js';
import { RANGES } from './filters.js';
import { ACTIVITIES, activityName } from './formats.js';

export const RECORDS_HTML = `
  <div class="records-stats">
    <div class="records-stat"><span>今日陪伴</span><strong data-stat="today">—</strong></div>
    <div class="records-stat"><span>累计陪伴</span><strong data-stat="total">—</strong></div>
    <div class="records-stat"><span>累计次数</span><strong data-stat="count">—</strong></div>
  </div>
  <div data-role="overview-error"></div>
  <div class="records-filters">
    ${dropdownHtml('activity', '陪伴类型', [['', '全部类型'], ...ACTIVITIES.map((id) => [id, activityName(id)])])}
    ${dropdownHtml('range', '时间范围', RANGES)}
    <span class="records-count" data-role="count"></span>
  </div>
  <div class="records-custom" data-role="custom" hidden>
    <label>开始 <input type="date" data-custom="start"></label>
    <label>结束 <input type="date" data-custom="end"></label>
    <button type="button" class="setting-button primary" data-action="apply">应用</button>
    <button type="button" class="setting-button" data-action="clear">清空</button>
    <p class="records-error" data-role="custom-error" role="alert"></p>
  </div>
  <div class="records-list" role="region" aria-label="陪伴记录列表" data-role="list">
    <div data-role="chart" hidden></div>
    <div data-role="current"></div>
    <div data-role="status" aria-live="polite"></div>
    <div data-role="groups"></div>
    <button type="button" class="setting-button records-more" data-action="more-days" hidden>加载更早记录</button>
    <p class="records-end" data-role="end" hidden>已显示全部记录</p>
  </div>`;
