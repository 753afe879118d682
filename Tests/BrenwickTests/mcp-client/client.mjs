// Talks to brenwick the way an assistant does, through the MCP SDK's stdio client: connect,
// list the tools, call each of the five, and check that every result's text is JSON.
//
//   node client.mjs <brenwick program> <library file>
//
// Prints one JSON line describing what came back; exits non-zero on the first failure.

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [program, library] = process.argv.slice(2);
if (!program || !library) {
  console.error("usage: node client.mjs <brenwick program> <library file>");
  process.exit(2);
}

const transport = new StdioClientTransport({ command: program, args: ["--db", library], stderr: "ignore" });
const client = new Client({ name: "brenwick-interop-test", version: "1.0.0" });

const calls = [
  ["search_files", { query: "uber" }],
  ["read_file", { path: "/Users/test/Documents/uber-receipt.pdf" }],
  ["list_documents", { kind: "receipt" }],
  ["spending_summary", {}],
  ["upcoming", { days: 60 }],
];

try {
  await client.connect(transport);
  const report = { server: client.getServerVersion(), tools: [], results: {} };
  const listed = await client.listTools();
  report.tools = listed.tools.map((tool) => tool.name);
  for (const [name, args] of calls) {
    const result = await client.callTool({ name, arguments: args });
    if (result.isError) throw new Error(`${name} failed: ${result.content?.[0]?.text}`);
    report.results[name] = JSON.parse(result.content[0].text);
  }
  console.log(JSON.stringify(report));
  await client.close();
} catch (error) {
  console.error(String(error?.stack ?? error));
  process.exit(1);
}
