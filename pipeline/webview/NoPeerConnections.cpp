#include "pipeline/webview/NoPeerConnections.h"

namespace stashwick {
namespace {

// No page these views load needs WebRTC, whose peer connections reach out over UDP where no
// proxy sees them. The engine is told to send no such UDP; this takes the interfaces away too.
// The engine injects scripts only into documents it loads, never into a frame that a page
// makes without an address, with about:blank or with a javascript: address, whose window has
// the interfaces afresh. So each window of this origin is taken in hand, and watched for the
// frames it gets: from the parser (the watcher runs before the next script), from a script
// (the methods that connect nodes take the new frames in hand before they return), and from
// a frame's load event, which runs inside such a method (taken first, in the capture phase).
constexpr char16_t kScript[] = uR"js((() => {
  const names = ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel', 'RTCIceCandidate',
                 'RTCSessionDescription', 'RTCRtpTransceiver', 'RTCRtpSender', 'RTCRtpReceiver'];
  const watched = new WeakSet();
  let root = window;
  try {
    while (root !== root.parent && root.parent.document) root = root.parent;
  } catch (e) {}
  const guardAll = () => {
    try {
      guard(root);
    } catch (e) {} // the page's own call goes on as if this were not here
  };
  const guard = win => {
    let doc;
    try {
      for (const name of names) delete win[name];
      doc = win.document;
    } catch (e) {
      return; // another origin's frame, which loaded a document and so has this script
    }
    if (!watched.has(doc)) {
      watched.add(doc);
      watch(win, doc);
    }
    for (let i = 0; i < win.length; ++i) guard(win[i]);
  };
  const replace = (proto, key, change) => {
    const descriptor = proto && Object.getOwnPropertyDescriptor(proto, key);
    if (descriptor && change(descriptor)) Object.defineProperty(proto, key, descriptor);
  };
  const guardAfter = descriptor => {
    const original = descriptor.value || descriptor.set;
    if (typeof original !== 'function') return false;
    const wrapped = function (...values) {
      try {
        return original.apply(this, values);
      } finally {
        guardAll();
      }
    };
    if (descriptor.value) descriptor.value = wrapped; else descriptor.set = wrapped;
    return true;
  };
  const connecting = {
    Node: ['appendChild', 'insertBefore', 'replaceChild'],
    Element: ['append', 'prepend', 'before', 'after', 'replaceWith', 'replaceChildren', 'insertAdjacentElement',
              'insertAdjacentHTML', 'innerHTML', 'outerHTML'],
    CharacterData: ['before', 'after', 'replaceWith'],
    DocumentType: ['before', 'after', 'replaceWith'],
    Document: ['append', 'prepend', 'replaceChildren', 'write', 'writeln', 'execCommand'],
    DocumentFragment: ['append', 'prepend', 'replaceChildren'],
    ShadowRoot: ['innerHTML'],
    Range: ['insertNode', 'surroundContents'],
  };
  const watch = (win, doc) => {
    new win.MutationObserver(guardAll).observe(doc, {childList: true, subtree: true});
    doc.addEventListener('load', guardAll, true);
    for (const [type, keys] of Object.entries(connecting))
      for (const key of keys) replace(win[type] && win[type].prototype, key, guardAfter);
  };
  guard(window);
})();)js";

} // namespace

QWebEngineScript withoutPeerConnections()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("stashwick-no-peer-connections"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QString::fromUtf16(kScript));
    return script;
}

} // namespace stashwick
