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
// Each flow that announces to the pages or starts shell-side steps takes the
// LoginEnv its caller was given.
#include "flows/login/auth_done_state.hpp"
#include "flows/login/login_env.hpp"
#include "flows/login/otp_check.hpp"
#include "flows/login/phone_auth_check.hpp"
#include "flows/login/phone_auth_request.hpp"
#include "flows/login/phone_check.hpp"
#include "flows/login/pin_login.hpp"
#include "flows/login/require_user_token.hpp"
#include "flows/login/stored_login.hpp"
