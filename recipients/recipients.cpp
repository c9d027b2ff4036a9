#include "recipients/recipients.h"

Recipients::~Recipients() {
    delete toList;
    delete ccList;
    delete bccList;
}

std::array<RecipientField, 3> Recipients::Fields() {
    return {{{toText, &toList, VIM_CLASS_TO}, {ccText, &ccList, VIM_CLASS_CC}, {bccText, &bccList, VIM_CLASS_BCC}}};
}
