#pragma once

#include "dispatch_object.h"

namespace standin {

// The session: Login, then RootAccount (which needs the login).
class Session : public DispatchObject {
 public:
  explicit Session(std::shared_ptr<SessionContext> context);

 protected:
  HRESULT invoke_member(std::size_t index, WORD flags, const DISPPARAMS& params, VARIANT* result,
                        EXCEPINFO* exception) override;

 private:
  bool logged_in_ = false;
};

// The root account: Calendar.
class Account : public DispatchObject {
 public:
  explicit Account(std::shared_ptr<SessionContext> context);

 protected:
  HRESULT invoke_member(std::size_t index, WORD flags, const DISPPARAMS& params, VARIANT* result,
                        EXCEPINFO* exception) override;
};

// The calendar: Messages.
class Calendar : public DispatchObject {
 public:
  explicit Calendar(std::shared_ptr<SessionContext> context);

 protected:
  HRESULT invoke_member(std::size_t index, WORD flags, const DISPPARAMS& params, VARIANT* result,
                        EXCEPINFO* exception) override;
};

// The message collection: Add(class, kind) makes an appointment.
class MessageCollection : public DispatchObject {
 public:
  explicit MessageCollection(std::shared_ptr<SessionContext> context);

 protected:
  HRESULT invoke_member(std::size_t index, WORD flags, const DISPPARAMS& params, VARIANT* result,
                        EXCEPINFO* exception) override;
};

}  // namespace standin
