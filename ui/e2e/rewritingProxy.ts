// A proxy on loopback before a test peer: each answer can be rewritten on its way back
// (its status, headers and body), as a broken gateway or a misconfigured server would.
import { createServer, type IncomingMessage } from "node:http";
import type { AddressInfo } from "node:net";

import { afterAll, beforeAll } from "vitest";

/** An answer as the proxy hands it on; header names are in lower case. */
export interface ProxiedAnswer {
  status: number;
  headers: Record<string, string>;
  body: string;
}

/** Changes the answer to a request for `path` (below the peer's address), or leaves it. */
export type Rewrite = (path: string, answer: ProxiedAnswer) => ProxiedAnswer;

export interface RewritingProxy {
  /** The proxy's address, "http://127.0.0.1:PORT", standing for the peer's. */
  url: string;
  /** Rewrites the answers from now on; `null` hands them on as they are. */
  rewrite(rewrite: Rewrite | null): void;
  close(): Promise<void>;
}

// Headers that belong to one connection, which the proxy makes anew.
const HOP_HEADERS = new Set(["connection", "content-length", "keep-alive", "transfer-encoding"]);

function readBody(request: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    let body = "";
    request.setEncoding("utf8");
    request.on("data", (chunk: string) => (body += chunk));
    request.on("end", () => resolve(body));
    request.on("error", reject);
  });
}

/** Starts a proxy for the peer at `target` ("http://127.0.0.1:PORT"). */
export async function startRewritingProxy(target: string): Promise<RewritingProxy> {
  let current: Rewrite | null = null;
  const server = createServer((request, response) => {
    void (async () => {
      const path = request.url ?? "/";
      const headers = Object.fromEntries(
        Object.entries(request.headers).flatMap(([name, value]) =>
          typeof value === "string" && !HOP_HEADERS.has(name) && name !== "host"
            ? [[name, value]]
            : [],
        ),
      );
      const method = request.method ?? "GET";
      const body = method === "GET" || method === "HEAD" ? undefined : await readBody(request);
      try {
        const upstream = await fetch(target + path, { method, headers, body });
        let answer: ProxiedAnswer = {
          status: upstream.status,
          headers: Object.fromEntries(
            [...upstream.headers].filter(([name]) => !HOP_HEADERS.has(name)),
          ),
          body: await upstream.text(),
        };
        if (current) answer = current(path, answer);
        // The answer's own Date header, or none: the server would add one of its own.
        response.sendDate = false;
        response.writeHead(answer.status, answer.headers);
        response.end(answer.body);
      } catch (error) {
        response.writeHead(502, { "content-type": "text/plain" });
        response.end(`proxy: ${String(error)}`);
      }
    })();
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    rewrite: (rewrite) => {
      current = rewrite;
    },
    close: () =>
      new Promise((resolve) => {
        server.close(() => resolve());
        // The page's requests keep their connections open for the next one.
        server.closeAllConnections();
      }),
  };
}

/**
 * Runs one proxy before the peer `target` answers, for the test file that calls this at
 * its top level, started before its first test and stopped after its last.
 */
export function rewritingProxyForFile(target: () => string): () => RewritingProxy {
  let proxy: RewritingProxy | undefined;
  beforeAll(async () => {
    proxy = await startRewritingProxy(target());
  });
  afterAll(async () => {
    await proxy?.close();
  });
  return () => {
    if (!proxy) throw new Error("the rewriting proxy has not started");
    return proxy;
  };
}
