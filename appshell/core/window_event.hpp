#pragma once

namespace appshell {

// An event of a window, handed to the window-event handler on the main thread.
class WindowEvent {
  public:
    enum class Kind { close_requested, focused };

    static WindowEvent close_requested() { return WindowEvent(Kind::close_requested, false); }
    static WindowEvent focus_changed(bool focused) { return WindowEvent(Kind::focused, focused); }

    Kind kind() const { return kind_; }
    // For Kind::focused: whether the window gained (true) or lost the focus.
    bool focused() const { return focused_; }
    // For Kind::close_requested: keeps the window open.
    void prevent_close() { close_prevented_ = true; }
    bool close_prevented() const { return close_prevented_; }

  private:
    WindowEvent(Kind kind, bool focused) : kind_(kind), focused_(focused) {}
    Kind kind_;
    bool focused_;
    bool close_prevented_ = false;
};

} // namespace appshell
