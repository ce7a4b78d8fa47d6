#pragma once

#include "WatchedPR.h"

#include <QString>

#include <QCoroTask>

#include <optional>

// The desktop's notifications, as the store uses them. The store decides
// what to announce and when; a service only shows what it is given.
//
// Posting failures throw (any std::exception; its what() is not shown to
// the user: the store words its own message). A posting that throws was
// certainly not shown, so the store may post the alert again; one that
// returns may have been shown, even when the desktop never confirmed it.
class Notifications
{
public:
    // One alert as the user sees it.
    struct Alert {
        QString identifier; // a second alert with the same identifier replaces the first
        QString title;
        QString body;
        std::optional<QString> link; // opened when the alert is clicked; without one it offers no action
        friend bool operator==(const Alert &, const Alert &) = default;
    };

    // "Preview ready to review" for one pull request and commit.
    static Alert readyAlert(const WatchedPR &pullRequest);
    // The alert that tells the user alerts work.
    static Alert testAlert();

    virtual ~Notifications() = default;

    // Readies posting: whatever may keep a send waiting (the desktop asked
    // what it offers, its service started on demand) happens here, so that
    // the store records an alert as sent just before the one step that posts
    // it, and a program that ends meanwhile has recorded nothing it did not
    // post. Throws when the desktop certainly cannot show alerts now.
    [[nodiscard]] virtual QCoro::Task<> prepare() { co_return; }
    // Whether alerts may be posted now.
    [[nodiscard]] virtual QCoro::Task<bool> authorized() = 0;
    // Whether alerts are refused and asking again would not help.
    [[nodiscard]] virtual QCoro::Task<bool> denied() = 0;
    // Asks for permission unless refused; whether alerts are now allowed.
    // Throws when asking itself failed.
    [[nodiscard]] virtual QCoro::Task<bool> enable() = 0;
    // Posts the ready alert; returns once the desktop accepted it or may
    // still show it. Throws only when the desktop certainly will not show it.
    [[nodiscard]] virtual QCoro::Task<> send(WatchedPR pullRequest) = 0;
    // Posts the test alert; fails as send does.
    [[nodiscard]] virtual QCoro::Task<> test() = 0;
};
