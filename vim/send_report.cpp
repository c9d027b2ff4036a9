// Building the one mail message of a destination and sending it.
#include "vim/send_report.h"

#include <cstring>

#include "destination/destination.h"
#include "base/wait_cursor.h"
#include "recipients/name_resolution.h"
#include "base/vim_entry_points.h"

namespace {
// What the host hands over must name one readable path per report file, and
// every file must have its attachment name; checked before anything is sent.
ResultCode CheckFiles(const VIMDestination* destination, const ExportFileList* files) {
    if (destination->attachments.fileCount() == 0) return UXD_OK;
    if (!files || !files->paths) return UXD_INVALID_ARGUMENT;
    for (uint16_t i = 0; i < destination->attachments.fileCount(); ++i) {
        if (!files->paths[i]) return UXD_INVALID_ARGUMENT;
        // A name that could not be allocated when the destination was opened.
        const char* const* names = destination->attachments.attachmentNames();
        if (!names || !names[i]) return UXD_OUT_OF_MEMORY;
    }
    return UXD_OK;
}

const char* TextOrEmpty(const char* text) { return text ? text : ""; }
}  // namespace

// Part of the destination's virtual operations, beside the send that uses it:
// a recipient that is not yet resolved is resolved first (name resolution
// stands above the destination, so this cannot live with it).
ResultCode VIMDestination::AddRecipients(VIMMessage message, VIMRecipient* list) {
    for (VIMRecipient* element = list; element; element = element->Next()) {
        if (!element->resolved) {
            const int32_t code = ResolveRecipient(element, vim.Session(), 1, parentWindow);
            if (code != UXD_OK) return code;
        }
        const VIMSTATUS status = Vim.VIMSetMessageRecipient(message, element->recipientClass, element->entry.get());
        if (status != VIM_STATUS_SUCCESS && status != VIM_STATUS_RECIPIENT_ACCEPTED)
            return ReportVimError(0, status, "VIMSetMessageRecipient");
    }
    return UXD_OK;
}

ResultCode SendReport(VIMDestination* destination, const ExportFileList* files) {
    WaitCursor waitCursor;
    int32_t code = CheckFiles(destination, files);
    if (code != UXD_OK) return code;

    // The message is not released on any path: once created it belongs to the
    // mail system.
    VIMMessage message = 0;
    VIMSTATUS status = Vim.VIMCreateMessage(destination->vim.Session(), "VIM_MAIL", &message);
    if (status != VIM_STATUS_SUCCESS) return destination->ReportVimError(0, status, "VIMCreateMessage");

    const char* subject = TextOrEmpty(destination->subject.Text());
    status = Vim.VIMSetMessageHeader(message, VIM_HEADER_SUBJECT, static_cast<uint16_t>(std::strlen(subject)), subject);
    if (status != VIM_STATUS_SUCCESS) return destination->ReportVimError(0, status, "VIMSetMessageHeader");

    for (const RecipientField& field : destination->recipients) {
        code = destination->AddRecipients(message, field.list);
        if (code != UXD_OK) return code;
    }

    // The text item goes in also when the text is empty.
    const char* text = TextOrEmpty(destination->message.Text());
    const VIMItemDescriptor textItem{std::strlen(text), text, 0, nullptr};
    status = Vim.VIMSetMessageItem(message, VIM_ITEM_TEXT, "VIM_TEXT", 0, "Message", &textItem);
    if (status != VIM_STATUS_SUCCESS) return destination->ReportVimError(0, status, "VIMSetMessageItem");

    for (uint16_t i = 0; i < destination->attachments.fileCount(); ++i) {
        const VIMItemDescriptor fileItem{0, nullptr, 0, files->paths[i]};
        status = Vim.VIMSetMessageItem(message, VIM_ITEM_FILE, nullptr, VIM_ITEM_FILE_FLAGS,
                                       destination->attachments.attachmentNames()[i], &fileItem);
        if (status != VIM_STATUS_SUCCESS) return destination->ReportVimError(0, status, "VIMSetMessageItem");
    }

    status = Vim.VIMSendMessage(message, nullptr, 0);
    if (status != VIM_STATUS_SUCCESS) return destination->ReportVimError(0, status, "VIMSendMessage");
    return UXD_OK;
}
