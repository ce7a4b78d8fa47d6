/*
 * Builds the ready-made errors, one function per failure, each returning a new ClientError with
 * its complete user-facing text. The GitHub host and the download site come from FixedValues, so
 * the wording follows those constants.
 */
#include "ClientError.h"

#include "FixedValues.h"

using namespace Qt::Literals::StringLiterals;

ClientError ClientError::cliMissing()
{
    return ClientError(u"GitHub CLI is missing. Install it from "_s + FixedValues::cliDownloadSite
                       + u", then sign in."_s);
}

ClientError ClientError::timedOut()
{
    return ClientError(u"GitHub took too long to respond. Try refreshing again."_s);
}

ClientError ClientError::signInNeeded()
{
    return ClientError(
        u"GitHub sign-in or repository access needs attention. Sign in again; your organization may also require SSO approval."_s);
}

ClientError ClientError::rateLimited()
{
    // The curly apostrophe is not ASCII; it survives because the constructor stores the text as
    // UTF-8 and message() decodes it as UTF-8.
    return ClientError(u"GitHub’s request limit was reached. Wait a few minutes before refreshing."_s);
}

ClientError ClientError::requestFailed()
{
    return ClientError(
        u"GitHub couldn’t complete this request. Check your connection, search scope, and repository permissions."_s);
}

ClientError ClientError::notAPullRequest()
{
    return ClientError(u"Expected a "_s + FixedValues::gitHubWebHost + u" pull request URL."_s);
}

ClientError ClientError::pasteFullLink()
{
    // Only the host is filled in; the scheme and the sample path are fixed text.
    return ClientError(u"Paste a full GitHub PR link, such as https://"_s + FixedValues::gitHubWebHost
                       + u"/owner/repo/pull/123."_s);
}

ClientError ClientError::waitForCurrentCheck()
{
    return ClientError(u"Wait for the current check to finish, then try again."_s);
}
