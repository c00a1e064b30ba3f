#pragma once
// The page commands of the login, for the dispatcher. Each body answers its
// record (written with the record's own JSON writer), or an ApiError:
//   phonenextclick(mobileno)            DecryptedPhoneApi
//   initphoneauth(mobileno)             ReturnApiInitPhoneAuthInterface
//   otpverify(mobileno, otp)            DecryptedVerifyOtpApi
//   checkphoneauth(mobileno, requestid) ReturnApiCheckPhoneAuthInterface
//   userauth(mobileno, pass)            DecryptedUserAuthApi
//   checkauthappdata()                  the AppData row, or null
//   updateauthdone(authdone), getauthdone()  AuthDoneStruct
//   resetauthprocess()                  {"message":"Auth state reset","result":"ok"}
// Bind LoginHooks (set_login_hooks) once at start-up so that the events
// reach the pages and the shell-side steps run.
#include "flows/login/auth_done_state.hpp"
#include "flows/login/login_hooks.hpp"
#include "flows/login/otp_check.hpp"
#include "flows/login/phone_auth_check.hpp"
#include "flows/login/phone_auth_request.hpp"
#include "flows/login/phone_check.hpp"
#include "flows/login/pin_login.hpp"
#include "flows/login/require_user_token.hpp"
#include "flows/login/stored_login.hpp"
