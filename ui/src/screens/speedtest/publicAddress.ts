// The public address the test runs from, as the public resolver's trace reports it.
import { shellSettings } from "@/config/AppSettings";
import { http } from "@/shell/plugins";

const TRACE_TIMEOUT_MS = 10_000;

/** What follows the first "ip=" up to the end of its line; null when there is none. */
export function traceAddress(body: string): string | null {
  const start = body.indexOf("ip=");
  if (start < 0) return null;
  const rest = body.slice(start + 3);
  const end = rest.search(/\r?\n/);
  const address = (end < 0 ? rest : rest.slice(0, end)).trim();
  return address === "" ? null : address;
}

/** Any failure leaves the address unknown. */
export async function fetchPublicAddress(): Promise<string | null> {
  try {
    const answer = await http.fetch({
      url: `${shellSettings().publicResolverUrl}/cdn-cgi/trace`,
      method: "GET",
      timeoutMs: TRACE_TIMEOUT_MS,
    });
    if (answer.status < 200 || answer.status > 299) return null;
    return traceAddress(answer.body);
  } catch {
    return null;
  }
}
