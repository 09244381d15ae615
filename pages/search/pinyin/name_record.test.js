import { describe, expect, it } from 'vitest';
import { buildNameRecord, NameRecords, score } from './name_record.js';

describe('score', () => {
  const weixin = buildNameRecord('微信');
  it.each([
    ['微信', 1000], ['微', 900], ['信', 800],
    ['weixin', 750], ['wei', 700], ['xin', 650], ['wx', 500],
    ['w', 700], ['x', 650],
    ['  wx  ', 500], [' 微信\t', 1000], // surrounding white space is ignored
    ['wei信', 0], ['', 0], ['   ', 0], ['wxq', 0],
  ])('微信 against %j scores %i', (query, expected) => {
    expect(score(weixin, query)).toBe(expected);
  });

  it.each([
    ['QQ音乐', 'ＱＱ', 900], // full-width letters read as qq
    ['QQ音乐', 'qqyinyue', 750],
    ['QQ音乐', 'qyy', 500],
    ['Visual Studio Code', 'vsc', 500],
    ['Visual Studio Code', 'v', 900],
    ['Visual Studio Code', 'code', 800],
    ['Visual Studio Code', 'visualstudio', 0], // no pinyin form for a name without Han
    ['WeChat', 'wc', 500],
    ['WeChat', 'w', 900],
    ['绿色', 'lvse', 750],
    ['银行', 'hang', 650],
    ['行', 'xing', 750],
    ['360安全卫士', '3a', 0], // a digit never matches by initials
    ['360安全卫士', 'aqws', 500],
    ['360安全卫士', '360', 900],
    ['WPS文字', 'w z', 0], // nor does a space
  ])('%s against %j scores %i', (name, query, expected) => {
    expect(score(buildNameRecord(name), query)).toBe(expected);
  });
});

describe('buildNameRecord', () => {
  it.each([
    ['Visual Studio Code', 'visual studio code', '', 'vsc'],
    ['WeChat', 'wechat', '', 'wc'],
    ['GIMP', 'gimp', '', 'g'], // runs of capitals are not split
    ['ＱＱ音乐', 'qq音乐', 'qqyinyue', 'qyy'],
    ['行', '行', 'xing', 'x'],
    ['银行', '银行', 'yinhang', 'yh'],
    ['𪚥工具', '𪚥工具', '𪚥gongju', '𪚥gj'], // unknown to the dictionary: kept as itself
    ['Foo—Bar_2.0', 'foo—bar_2.0', '', 'fb20'],
    ['', '', '', ''],
  ])('%j', (name, normal, fullPinyin, initials) => {
    expect(buildNameRecord(name)).toEqual({ name: normal, fullPinyin, initials });
  });

  it('caches each name once', () => {
    const records = new NameRecords();
    const a = records.get('微信');
    expect(records.get('微信')).toBe(a);
    records.get('QQ');
    expect(records.size).toBe(2);
  });

  it.each([
    ['\u0000\u001b[31m微信\u0007', '31mweixin'],
    ['\ud800微\udfff信', 'weixin'], // unpaired surrogates only separate runs
    ['😺微信🎉', 'weixin'],
    ['مرحبا 微信', 'weixin'],
    ['<b>微信</b>', 'bweixinb'],
  ])('odd characters in %j only separate runs', (name, fullPinyin) => {
    expect(buildNameRecord(name).fullPinyin).toBe(fullPinyin);
  });

  it('builds a record for a 1,000-character name', () => {
    const r = buildNameRecord('微'.repeat(1000));
    expect(r.fullPinyin).toBe('wei'.repeat(1000));
    expect(r.initials).toBe('w'.repeat(1000));
  });
});

// Real program names with their full pinyin and initials, written out by hand.
const PROGRAMS = [
  ['微信', 'weixin', 'wx'],
  ['企业微信', 'qiyeweixin', 'qywx'],
  ['QQ音乐', 'qqyinyue', 'qyy'],
  ['网易云音乐', 'wangyiyunyinyue', 'wyyyy'],
  ['酷狗音乐', 'kugouyinyue', 'kgyy'],
  ['酷我音乐', 'kuwoyinyue', 'kwyy'],
  ['音乐播放器', 'yinyuebofangqi', 'yybfq'],
  ['腾讯会议', 'tengxunhuiyi', 'txhy'],
  ['腾讯视频', 'tengxunshipin', 'txsp'],
  ['爱奇艺', 'aiqiyi', 'aqy'],
  ['优酷', 'youku', 'yk'],
  ['哔哩哔哩', 'bilibili', 'blbl'],
  ['钉钉', 'dingding', 'dd'],
  ['飞书', 'feishu', 'fs'],
  ['百度网盘', 'baiduwangpan', 'bdwp'],
  ['迅雷', 'xunlei', 'xl'],
  ['搜狗输入法', 'sougoushurufa', 'sgsrf'],
  ['WPS文字', 'wpswenzi', 'wwz'],
  ['WPS表格', 'wpsbiaoge', 'wbg'],
  ['360安全卫士', '360anquanweishi', '3aqws'],
  ['360极速浏览器', '360jisuliulanqi', '3jsllq'],
  ['招商银行', 'zhaoshangyinhang', 'zsyh'],
  ['中国银行', 'zhongguoyinhang', 'zgyh'],
  ['工商银行', 'gongshangyinhang', 'gsyh'],
  ['建设银行', 'jiansheyinhang', 'jsyh'],
  ['长沙银行', 'changshayinhang', 'csyh'],
  ['银行家', 'yinhangjia', 'yhj'],
  ['长江云', 'changjiangyun', 'cjy'],
  ['重启', 'chongqi', 'cq'],
  ['重置', 'chongzhi', 'cz'],
  ['重命名工具', 'chongmingminggongju', 'cmmgj'],
  ['系统重装', 'xitongchongzhuang', 'xtcz'],
  ['重新连接', 'chongxinlianjie', 'cxlj'],
  ['重庆地铁', 'chongqingditie', 'cqdt'],
  ['记事本', 'jishiben', 'jsb'],
  ['计算器', 'jisuanqi', 'jsq'],
  ['计算机管理', 'jisuanjiguanli', 'jsjgl'],
  ['画图', 'huatu', 'ht'],
  ['截图工具', 'jietugongju', 'jtgj'],
  ['任务管理器', 'renwuguanliqi', 'rwglq'],
  ['控制面板', 'kongzhimianban', 'kzmb'],
  ['文件资源管理器', 'wenjianziyuanguanliqi', 'wjzyglq'],
  ['设置', 'shezhi', 'sz'],
  ['日历', 'rili', 'rl'],
  ['相机', 'xiangji', 'xj'],
  ['照片', 'zhaopian', 'zp'],
  ['天气', 'tianqi', 'tq'],
  ['抖音', 'douyin', 'dy'],
  ['快手', 'kuaishou', 'ks'],
  ['剪映专业版', 'jianyingzhuanyeban', 'jyzyb'],
  ['和平精英', 'hepingjingying', 'hpjy'],
  ['王者荣耀', 'wangzherongyao', 'wzry'],
  ['原神', 'yuanshen', 'ys'],
  ['阿里旺旺', 'aliwangwang', 'alww'],
  ['支付宝', 'zhifubao', 'zfb'],
  ['高德地图', 'gaodeditu', 'gddt'],
  ['有道词典', 'youdaocidian', 'ydcd'],
  ['福昕阅读器', 'fuxinyueduqi', 'fxydq'],
  ['向日葵远程控制', 'xiangrikuiyuanchengkongzhi', 'xrkyckz'],
  ['乐播投屏', 'lebotouping', 'lbtp'],
  ['绿色版工具', 'lvsebangongju', 'lsbgj'],
  ['騰訊會議', 'tengxunhuiyi', 'txhy'],
  ['網易雲音樂', 'wangyiyunyinyue', 'wyyyy'],
  ['計算機', 'jisuanji', 'jsj'],
  ['記事本', 'jishiben', 'jsb'],
  ['微軟拼音', 'weiruanpinyin', 'wrpy'],
];

describe('real program names', () => {
  it.each(PROGRAMS)('%s → %s, %s', (name, fullPinyin, initials) => {
    const r = buildNameRecord(name);
    expect([r.fullPinyin, r.initials]).toEqual([fullPinyin, initials]);
  });
});
