// scr_secret: the score service's built-in access key, kept only in a scrambled form
// and rebuilt on every call (nothing cached; the buffer lives for the call alone).
#include "persist/persist.h"

namespace {

#include "persist/secret_pair.inc"

GameFunc f_buffer_base64_decode{"buffer_base64_decode"}, f_buffer_get_size{"buffer_get_size"},
    f_buffer_peek{"buffer_peek"}, f_buffer_delete{"buffer_delete"}, f_string_length{"string_length"},
    f_string_char_at{"string_char_at"}, f_ord{"ord"}, f_chr{"chr"};

GameVar v_secret_api_key{"secret_api_key"};

constexpr int kBufferU8 = 1;

}  // namespace

QFRValue& tws_Script_secret_api_key(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_secret_api_key", 1);
    const QFRValue buffer = Call(self, other, f_buffer_base64_decode, kSecretStored);
    const QFRValue n = Call(self, other, f_buffer_get_size, buffer);
    frame.line = 2;
    const QFRValue pad = Str(kSecretPad);
    const QFRValue padLength = Call(self, other, f_string_length, pad);
    QFRValue key = Str("");
    frame.line = 3;
    for (QFRValue i = 0; i < n; ++i) {
        const QFRValue b = Call(self, other, f_buffer_peek, buffer, i, kBufferU8);
        const QFRValue p = Call(self, other, f_ord, Call(self, other, f_string_char_at, pad, i % padLength + QFRValue(1)));
        // The script's ^ works on the operands' 64-bit integer forms.
        key = key + Call(self, other, f_chr, QFRValue(double(static_cast<long long>(b) ^ static_cast<long long>(p))));
    }
    frame.line = 4;
    Call(self, other, f_buffer_delete, buffer);
    return result = key;
}

QFRValue& tws_GlobalScript_scr_secret(SCRIPT_PARAMS)
{
    BindGlobal(v_secret_api_key, tws_Script_secret_api_key);
    return result;
}
