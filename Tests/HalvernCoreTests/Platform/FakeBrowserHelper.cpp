// A window that looks like a browser to the accessibility bus: its WM_CLASS is the first
// argument, its address entry shows the second, its title is the third. It lays out its
// tree as the browser of that class does (Firefox: the entry in the navigation tool bar
// beside a search box; Chromium: the omnibox in a tool bar inside a pane), with a text field
// in the page that must not count. Prints its X window id once shown, then runs until killed.
// Start it with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on a session bus with an accessibility bus.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QGuiApplication>
#include <QWindow>

#include <cstdio>
#include <vector>

namespace {

QWindow *browserWindow = nullptr;

class Node : public QAccessibleInterface, public QAccessibleTextInterface
{
public:
    Node(QAccessible::Role role, QString name, QString value = {})
        : m_role(role)
        , m_name(std::move(name))
        , m_value(std::move(value))
    {
    }

    Node *add(Node *child)
    {
        child->m_parent = this;
        m_children.push_back(child);
        QAccessible::registerAccessibleInterface(child);
        return child;
    }

    // QAccessibleInterface
    bool isValid() const override { return true; }
    QObject *object() const override { return m_role == QAccessible::Window ? browserWindow : nullptr; }
    QWindow *window() const override { return browserWindow; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_parent ? static_cast<QAccessibleInterface *>(m_parent) : QAccessible::queryAccessibleInterface(qApp);
    }
    QAccessibleInterface *child(int index) const override
    {
        return index >= 0 && size_t(index) < m_children.size() ? m_children[size_t(index)] : nullptr;
    }
    int childCount() const override { return int(m_children.size()); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (size_t index = 0; index < m_children.size(); ++index)
            if (m_children[index] == child)
                return int(index);
        return -1;
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return m_name;
        return kind == QAccessible::Value ? m_value : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return browserWindow->geometry(); }
    QAccessible::Role role() const override { return m_role; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.active = m_role == QAccessible::Window;
        state.editable = m_role == QAccessible::EditableText;
        state.focusable = m_role == QAccessible::EditableText;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface && m_role == QAccessible::EditableText)
            return static_cast<QAccessibleTextInterface *>(this);
        return nullptr;
    }

    // QAccessibleTextInterface
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return m_value.mid(start, end - start); }
    int characterCount() const override { return int(m_value.size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QAccessible::Role m_role;
    QString m_name;
    QString m_value;
    Node *m_parent = nullptr;
    std::vector<Node *> m_children;
};

Node *frame = nullptr;

// A plain QWindow has no accessible tree of its own; this one answers with the frame.
class BrowserWindow : public QWindow
{
public:
    QAccessibleInterface *accessibleRoot() const override { return frame; }
};

}

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: FakeBrowserHelper class address title\n");
        return 2;
    }
    const QByteArray windowClass = argv[1];
    qputenv("RESOURCE_NAME", windowClass);
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QString::fromLocal8Bit(windowClass));
    const QString address = QString::fromLocal8Bit(argv[2]);
    const QString title = QString::fromLocal8Bit(argv[3]);

    // The cache of registered interfaces owns and frees every node.
    frame = new Node(QAccessible::Window, title);
    Node *page = nullptr;
    if (windowClass.startsWith("firefox")) {
        Node *navigation = frame->add(new Node(QAccessible::ToolBar, QStringLiteral("Navigation")));
        navigation->add(new Node(QAccessible::Button, QStringLiteral("Back")));
        navigation->add(new Node(QAccessible::EditableText, QStringLiteral("Search"), QStringLiteral("weather tomorrow")));
        navigation->add(new Node(QAccessible::EditableText, QStringLiteral("Search or enter address"), address));
        page = frame->add(new Node(QAccessible::Pane, QStringLiteral("Browser")));
    } else {
        Node *view = frame->add(new Node(QAccessible::Pane, QString()));
        page = view->add(new Node(QAccessible::Pane, QString()));
        Node *toolBar = view->add(new Node(QAccessible::ToolBar, QString()));
        toolBar->add(new Node(QAccessible::Button, QStringLiteral("Reload")));
        Node *group = toolBar->add(new Node(QAccessible::Grouping, QString()));
        group->add(new Node(QAccessible::EditableText, QStringLiteral("Address and search bar"), address));
    }
    page->add(new Node(QAccessible::EditableText, QStringLiteral("Your website"), QStringLiteral("https://in.page.test/")));

    BrowserWindow window;
    browserWindow = &window;
    // Registered once it names its window, so that the window's lookup finds it.
    QAccessible::registerAccessibleInterface(frame);
    window.setTitle(title);
    window.resize(640, 480);
    window.show();
    std::printf("%llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
    return application.exec();
}
