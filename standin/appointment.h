#pragma once

#include "dispatch_object.h"

namespace standin {

// A message made by Add: keeps every property put on it, answers gets, and journals what it
// holds when its last reference goes (or, if it is still alive, when the DLL is unloaded).
class Appointment : public DispatchObject {
 public:
  Appointment(std::shared_ptr<SessionContext> context, std::wstring message_class, LONG kind);
  ~Appointment() override;

 protected:
  HRESULT invoke_member(std::size_t index, WORD flags, const DISPPARAMS& params, VARIANT* result,
                        EXCEPINFO* exception) override;

 private:
  std::string describe_properties() const;

  std::wstring message_class_;
  LONG kind_;
  std::vector<VARIANT> properties_;  // by member index; VT_EMPTY until put
};

}  // namespace standin
