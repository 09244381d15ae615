// The about body: what Lumo is and which build this is.
export const ABOUT_HTML = `
  <h2>关于 Lumo</h2>
  <p class="setting-lead">桌宠与全局搜索工具</p>
  <div class="setting-card">
    <div class="setting-card-text">
      <strong>版本</strong>
      <span>开发版本</span>
    </div>
  </div>`;
