#pragma once
// MCaptionButton: a button a control asks its style to show in its caption. The control
// owns its caption buttons and deletes them with itself.
//
// Threads: [main-thread].
class MCaptionButton {
 public:
  virtual ~MCaptionButton() = default;
};
