#pragma once
// Reference counts of load operations. Holders take and drop references with Retain and Release
// only; the owner of an operation sweeps it once its count has dropped to zero or below.

#include <cstdint>

class IRefCounter {
 public:
  virtual ~IRefCounter() = default;
  virtual int RefCount() const = 0;
  virtual void Retain() = 0;
  virtual void Release() = 0;
};

class SimpleRefCounter : public IRefCounter {
 public:
  int RefCount() const override { return refCount_; }
  void Retain() override { ++refCount_; }
  // Subtracts one; OnZeroRef runs when the count goes from 1 to 0 (not when it goes below).
  void Release() override {
    if (--refCount_ == 0) OnZeroRef();
  }

 protected:
  virtual void OnZeroRef() {}

 private:
  std::int32_t refCount_ = 0;
};
