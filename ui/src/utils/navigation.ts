import type { Href, useRouter } from "expo-router";

type Router = ReturnType<typeof useRouter>;

export const ACCOUNT_HREF = "/(tabs)/(account)";

/** To the account screen: back to it when this stack holds it, else opened in place. */
export function showAccount(router: Router): void {
  router.dismissTo(ACCOUNT_HREF);
}

/** Back to the screen that opened this one, or to `fallback` when it was opened directly. */
export function goBackOr(router: Router, fallback: Href): void {
  if (router.canGoBack()) router.back();
  else router.replace(fallback);
}
