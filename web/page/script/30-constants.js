// Page constants. The terms version and its storage key live with the terms gate.

const isM = /iPhone|iPad|iPod|Android/i.test(String((window.navigator && navigator.userAgent) || ''));

// The page's own version: the cache key of every module import and the report's version line.
const APP_VERSION = '1.0.0';

const MIB = 1024 * 1024;
