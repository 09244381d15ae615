// The records' filters: what the user chose, and the query arguments it makes.
import { dayKey, shiftDay } from './formats.js';

export const RANGES = [['7', '最近 7 天'], ['30', '最近 30 天'], ['all', '全部'], ['custom', '自定义日期']];

export const defaultFilters = () => ({ activity: '', range: '7', start: '', end: '' });

/** The filter arguments of the days and sessions queries on the local day of `now`. */
export function queryFilters(filters, now) {
  const args = {};
  if (filters.activity) args.activityId = filters.activity;
  if (filters.range === '7' || filters.range === '30') {
    args.fromDate = dayKey(shiftDay(now, -(Number(filters.range) - 1)));
    args.toDate = dayKey(now);
  } else if (filters.range === 'custom') {
    if (filters.start) args.fromDate = filters.start;
    if (filters.end) args.toDate = filters.end;
  }
  return args;
}

/** What is wrong with a custom range, or null when it can be applied. */
export function customRangeError(start, end) {
  if (!start && !end) return '请选择至少一个日期';
  if (start && end && start > end) return '开始日期不能晚于结束日期';
  return null;
}
