// The search body: refreshing the launcher's application index by hand.
export const SEARCH_HTML = `
  <h2>搜索</h2>
  <p class="setting-lead">全局搜索行为设置</p>
  <div class="setting-card">
    <div class="setting-card-text">
      <strong>应用索引</strong>
      <span>应用菜单、桌面和已安装的软件包应用</span>
    </div>
    <button type="button" id="refresh-index" class="setting-button">刷新索引</button>
  </div>`;

export class SearchBody {
  /** @param {{root: HTMLElement, refreshIndex: () => void}} deps */
  constructor({ root, refreshIndex }) {
    this.root = root;
    this.onClick = (e) => {
      if (e.target.closest?.('#refresh-index')) refreshIndex();
    };
    root.addEventListener('click', this.onClick);
  }

  dispose() {
    this.root.removeEventListener('click', this.onClick);
  }
}
