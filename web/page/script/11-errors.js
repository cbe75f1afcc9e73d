// Errors as the page raises and shows them. An application error's message is its code; the
// user sees the translated text of "err_" + the code when one exists.

function appError(code) {
  const error = new Error(code);
  error.code = code;
  return error;
}

async function errorDetail(error) {
  try {
    const code = error && error.code ? String(error.code) : '';
    if (code) {
      const key = `err_${code.toLowerCase()}`;
      const text = trMsg(key);
      if (text !== key) return text;
    }
    const message = error && typeof error === 'object' ? error.message : undefined;
    if (message) return String(message);
    // a rejected native command is a plain text
    if (typeof error === 'string' && error) return error;
    if (typeof error === 'number' || typeof error === 'bigint') return String(error);
  } catch {
    // a throwing getter or lookup must not hide the original failure behind a new one
  }
  return 'UNKNOWN';
}
