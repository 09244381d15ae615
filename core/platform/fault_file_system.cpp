/*
 * Keeps files as shared nodes under two maps: the current names, and the names a power loss would
 * leave. Each interface call takes the lock and then asks step(), which counts and logs it and
 * decides whether it may go on to touch any file state. Writes change a node's current data, the
 * sync calls promote data or names to the durable side, and restore_power() rebuilds the current
 * side from the durable one.
 */
#include "core/platform/fault_file_system.h"

namespace lumo {
namespace {

std::string parent_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_name(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Err not_found() { return Err{"No such file or directory (os error 2)", ErrorKind::kNotFound}; }
Err injected() { return Err{std::string(FaultFileSystem::kInjectedError), ErrorKind::kIo}; }

}  // namespace

// The count restarts at zero, so with n = 2 the next call works and the one after it fails. A
// target of 0 never matches, as step() counts before it compares. Power that is already off stays
// off.
void FaultFileSystem::arm_failure(int n) {
  MutexLock lock(mu_);
  step_ = 0;
  log_.clear();
  fail_at_ = n;
  power_off_at_ = 0;
}

void FaultFileSystem::arm_power_loss(int n) {
  MutexLock lock(mu_);
  step_ = 0;
  log_.clear();
  fail_at_ = 0;
  power_off_at_ = n;
}

void FaultFileSystem::disarm() {
  MutexLock lock(mu_);
  fail_at_ = 0;
}

// A file whose name was synced but whose content never was comes back empty, since its durable
// text is still the default. The step count and the log are kept, so a test can read them after
// the restart.
void FaultFileSystem::restore_power() {
  MutexLock lock(mu_);
  names_.clear();
  for (auto& [name, node] : durable_names_) {
    node->data = node->durable;
    names_[name] = node;
  }
  off_ = false;
  power_off_at_ = 0;
  fail_at_ = 0;
}

bool FaultFileSystem::powered_off() const {
  MutexLock lock(mu_);
  return off_;
}

int FaultFileSystem::steps() const {
  MutexLock lock(mu_);
  return step_;
}

std::vector<std::string> FaultFileSystem::log() const {
  MutexLock lock(mu_);
  return log_;
}

// An armed target stays armed and is from now on measured from this call.
void FaultFileSystem::clear_log() {
  MutexLock lock(mu_);
  step_ = 0;
  log_.clear();
}

// Counting comes first, so failed calls use up a step and appear in the log too. Once off_ is set
// every later step fails, while fail_at_ matches a single count.
bool FaultFileSystem::step(const char* op, const std::string& path) {
  ++step_;
  log_.push_back(std::string(op) + " " + base_name(path));
  if (step_ == power_off_at_) off_ = true;
  if (off_) return false;
  return step_ != fail_at_;
}

void FaultFileSystem::add_dirs(const std::string& path) {
  for (std::string p = path; p != "/" && !p.empty(); p = parent_of(p)) dirs_.insert(p);
}

bool FaultFileSystem::has_parent_dir(const std::string& path) const {
  std::string parent = parent_of(path);
  return parent == "/" || dirs_.count(parent) > 0;
}

void FaultFileSystem::write_locked(const std::string& path, std::string_view data, bool durable) {
  auto& node = names_[path];
  // Truncating an existing file keeps its inode: its durable content is unchanged.
  if (!node) node = std::make_shared<Node>();
  node->data.assign(data);
  if (durable) node->durable = node->data;
}

void FaultFileSystem::put_durable(const std::string& path, const std::string& content) {
  MutexLock lock(mu_);
  add_dirs(parent_of(path));
  write_locked(path, content, true);
  durable_names_[path] = names_[path];
}

std::optional<std::string> FaultFileSystem::content(const std::string& path) const {
  MutexLock lock(mu_);
  auto it = names_.find(path);
  if (it == names_.end()) return std::nullopt;
  return it->second->data;
}

Status FaultFileSystem::create_dirs(const std::string& path) {
  MutexLock lock(mu_);
  if (!step("create_dirs", path)) return injected();
  if (names_.count(path)) return Err{"Not a directory (os error 20)", ErrorKind::kIo};
  add_dirs(path);
  return Ok();
}

Status FaultFileSystem::write_file(const std::string& path, std::string_view data) {
  MutexLock lock(mu_);
  if (!step("write", path)) return injected();
  if (!has_parent_dir(path)) return not_found();
  write_locked(path, data, false);
  return Ok();
}

Status FaultFileSystem::sync_file(const std::string& path) {
  MutexLock lock(mu_);
  if (!step("sync", path)) return injected();
  auto it = names_.find(path);
  if (it == names_.end()) return not_found();
  it->second->durable = it->second->data;
  return Ok();
}

Result<std::string> FaultFileSystem::read_file(const std::string& path) {
  MutexLock lock(mu_);
  if (!step("read", path)) return injected();
  auto it = names_.find(path);
  if (it == names_.end()) return not_found();
  return it->second->data;
}

Result<FileInfo> FaultFileSystem::stat(const std::string& path) {
  MutexLock lock(mu_);
  if (!step("stat", path)) return injected();
  if (dirs_.count(path)) return FileInfo{0, true};
  auto it = names_.find(path);
  if (it == names_.end()) return not_found();
  return FileInfo{it->second->data.size(), false};
}

Result<bool> FaultFileSystem::exists(const std::string& path) {
  MutexLock lock(mu_);
  if (!step("exists", path)) return injected();
  return dirs_.count(path) > 0 || names_.count(path) > 0;
}

Status FaultFileSystem::copy_file(const std::string& from, const std::string& to) {
  MutexLock lock(mu_);
  if (!step("copy", from + " -> " + base_name(to))) return injected();
  auto it = names_.find(from);
  if (it == names_.end() || !has_parent_dir(to)) return not_found();
  std::string data = it->second->data;
  write_locked(to, data, true);
  return Ok();
}

Status FaultFileSystem::rename(const std::string& from, const std::string& to) {
  MutexLock lock(mu_);
  if (!step("rename", from + " -> " + base_name(to))) return injected();
  auto it = names_.find(from);
  if (it == names_.end() || !has_parent_dir(to)) return not_found();
  auto node = it->second;
  names_.erase(it);
  // If `to` was durable, durable_names_ still points at its old node, so a power loss before
  // sync_dir() brings the replaced file back.
  names_[to] = node;
  return Ok();
}

Status FaultFileSystem::sync_dir(const std::string& path) {
  MutexLock lock(mu_);
  if (!step("sync_dir", path)) return injected();
  if (!dirs_.count(path)) return not_found();
  // Old entries go first, so that names renamed away since the last sync are forgotten: after a ->
  // b, a is dropped here and b is added below. Only direct children count; /d/e/f has the parent
  // /d/e and is untouched by a sync of /d.
  for (auto it = durable_names_.begin(); it != durable_names_.end();) {
    it = parent_of(it->first) == path ? durable_names_.erase(it) : std::next(it);
  }
  for (auto& [name, node] : names_) {
    if (parent_of(name) == path) durable_names_[name] = node;
  }
  return Ok();
}

}  // namespace lumo
