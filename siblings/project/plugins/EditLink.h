#pragma once
// The application's link to an effect instance: while active, the
// application takes the instance's edits itself (for undo and its views).
namespace kavo::project {

class EditLink {
 public:
  explicit EditLink(bool active = true) : active_(active) {}
  virtual ~EditLink() = default;
  virtual bool IsActive() const { return active_; }
  void SetActive(bool active) { active_ = active; }

 private:
  bool active_;
};

}  // namespace kavo::project
