// The general command bodies are built into this program from their sources,
// so that their tests need nothing of the shell and the dispatcher around them.
// Built from an including file, their coroutine frames that hold lambdas
// would be reported as types of no linkage; they are not in their own build.
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#include "front_commands/general/base64_text.cpp"
#include "front_commands/general/database_request_command.cpp"
#include "front_commands/general/export_logs_command.cpp"
#include "front_commands/general/favicon_command.cpp"
#include "front_commands/general/http_call.cpp"
#include "front_commands/general/network_operation_command.cpp"
#include "front_commands/general/notification_command.cpp"
#include "front_commands/general/reply_body.cpp"
#include "front_commands/general/settings_commands.cpp"
#include "front_commands/general/url_origin.cpp"
