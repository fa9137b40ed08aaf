// The validation library's message tables as the page's script carries them: only
// the English one it installs by default (see scriptCuts.js).
export { default as en } from "zod/v4/locales/en.js";
