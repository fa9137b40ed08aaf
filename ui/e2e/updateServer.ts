// The fake update server (tools/fake-update-server) for the tests of the program's own
// update: its self-update check address, and its control socket to change what it offers
// while a test runs.
import { spawn } from "node:child_process";
import { createConnection } from "node:net";

import { afterAll, beforeAll } from "vitest";

export interface FakeUpdateServer {
  /** The self-update check's address for the page's target and architecture. */
  releaseCheckUrl: string;
  /** Runs one control command (see `fake-update-server --help`); its text after "ok". */
  control(line: string): Promise<string>;
  stop(): Promise<void>;
}

function controlLine(socket: string, line: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const connection = createConnection(socket);
    let answer = "";
    connection.setEncoding("utf8");
    connection.on("connect", () => connection.write(`${line}\n`));
    connection.on("data", (chunk: string) => {
      answer += chunk;
      const end = answer.indexOf("\n");
      if (end < 0) return;
      connection.end();
      const text = answer.slice(0, end);
      if (text === "ok" || text.startsWith("ok ")) resolve(text.slice(3));
      else reject(new Error(`control ${line}: ${text}`));
    });
    connection.on("error", reject);
  });
}

/** Starts the program that CMake names in ZUVO_FAKE_UPDATE_SERVER, on free ports. */
export async function startFakeUpdateServer(): Promise<FakeUpdateServer> {
  const program = process.env.ZUVO_FAKE_UPDATE_SERVER;
  const appId = process.env.ZUVO_APP_IDENTIFIER;
  if (!program || !appId)
    throw new Error("ZUVO_FAKE_UPDATE_SERVER and ZUVO_APP_IDENTIFIER name no server");
  const child = spawn(program, [], { stdio: ["ignore", "pipe", "inherit"] });
  const exited = new Promise<void>((resolve) => child.once("exit", () => resolve()));
  // "ready BUNDLE_URL RELEASE_URL CONTROL", then a line per request, read on so that a
  // full pipe never holds the server up.
  const ready = await new Promise<string[]>((resolve, reject) => {
    let output: string | null = "";
    child.stdout!.setEncoding("utf8");
    child.stdout!.on("data", (chunk: string) => {
      if (output === null) return;
      output += chunk;
      const end = output.indexOf("\n");
      if (end < 0) return;
      resolve(output.slice(0, end).trim().split(" "));
      output = null;
    });
    child.once("error", reject);
    child.once("exit", (code) => reject(new Error(`${program} ended with ${code}`)));
  });
  const [, , releaseBase, socket] = ready;
  return {
    releaseCheckUrl: `${releaseBase}/updates/${appId}/shell/windows-x86_64`,
    control: (line) => controlLine(socket, line),
    stop: async () => {
      if (child.exitCode === null) child.kill("SIGTERM");
      await exited;
    },
  };
}

/** One fake update server for the test file that calls this at its top level. */
export function fakeUpdateServerForFile(): () => FakeUpdateServer {
  let server: FakeUpdateServer | undefined;
  beforeAll(async () => {
    server = await startFakeUpdateServer();
  });
  afterAll(async () => {
    await server?.stop();
  });
  return () => {
    if (!server) throw new Error("the fake update server has not started");
    return server;
  };
}
