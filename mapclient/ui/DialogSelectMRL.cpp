/*
 * Fills a drop-down with the readable ".mrl" files of one folder and turns the chosen name into a
 * file URL. The constructor picks the folder and builds the widgets; the buttons and the confirm
 * keys end in finish(), which records a result code and closes the dialog. The caller then reads
 * getResult() and, for a connect, getMRL(), which looks the name up on disk again. Escape and the
 * window's close box bypass finish(), so a first showing ended that way leaves RESULT_NONE.
 */
#include "ui/DialogSelectMRL.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "resources/ResourceBundle.h"

DialogSelectMRL::DialogSelectMRL(QWidget* parent, const std::string& appPath, bool useXML,
                                 const ResourceBundle& resources)
    : QDialog(parent) {
    setWindowTitle(QString::fromStdString(resources.getString("Title_ChooseMRL")));
    setModal(true);
    setFixedSize(331, 74);
    const QString base = QString::fromStdString(appPath);
    m_folder = base + (useXML ? QStringLiteral("/mrl_xml/") : QStringLiteral("/mrl_ovsd/"));
    m_fallback = base + QStringLiteral("/mrl/");
    QDir dir(m_folder);
    // m_folder keeps its value even when the listing comes from m_fallback; getMRL() copes with
    // that by trying both.
    if (!dir.exists() || !dir.isReadable()) dir.setPath(m_fallback);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 6);
    m_list = new QComboBox(this);
    column->addWidget(m_list);
    // Sorted by name: the folder's own order is no order at all.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Readable, QDir::Name))
        if (name.endsWith(QLatin1String(".mrl"))) m_list->addItem(name);

    auto* row = new QHBoxLayout;
    column->addLayout(row);
    const auto label = [&resources](const char* key, const char* pad) {
        return QString::fromLatin1(pad) + QString::fromStdString(resources.getString(key)) + QString::fromLatin1(pad);
    };
    m_connect = new QPushButton(label("ButtonLabel_Connect", "     "), this);
    m_cancel = new QPushButton(label("ButtonLabel_Cancel", ""), this);
    m_newConnect = new QPushButton(label("ButtonLabel_NewConnect", "  "), this);
    m_newConnect->hide();
    row->addStretch(1);
    for (QPushButton* b : {m_connect, m_cancel, m_newConnect}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    row->addStretch(1);
    connect(m_connect, &QPushButton::clicked, this, [this] { finish(RESULT_CONNECT); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(RESULT_CANCEL); });
    connect(m_newConnect, &QPushButton::clicked, this, [this] { finish(RESULT_NEW_CONNECTION); });
    // The combo box would otherwise take Space to open its list, so the filter sees the confirm
    // keys before the widget does.
    m_list->installEventFilter(this);
    m_connect->installEventFilter(this);
    if (parent != nullptr) move(parent->frameGeometry().center() - QPoint(width() / 2, height() / 2));
}

std::optional<QString> DialogSelectMRL::getMRL() const {
    const QString name = m_list->currentText();
    if (name.isEmpty()) return std::nullopt;
    // The first folder that holds the name wins, in the order the constructor prefers them.
    // Encoding turns "a b.mrl" into "a%20b.mrl" at the end of the URL.
    for (const QString& folder : {m_folder, m_fallback}) {
        const QFileInfo file(folder + name);
        if (file.isFile()) return QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded);
    }
    return std::nullopt;
}

// The code is stored before done() ends the modal loop. Cancel and new connection both give
// QDialog::Rejected, so getResult() is what tells them apart.
void DialogSelectMRL::finish(int result) {
    m_result = result;
    hide();
    done(result == RESULT_CONNECT ? QDialog::Accepted : QDialog::Rejected);
}

void DialogSelectMRL::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        finish(RESULT_CONNECT);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool DialogSelectMRL::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            finish(RESULT_CONNECT);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
