-- One batch of the generated argument sweep (SweepKit.lua) over every
-- function the script libraries register. The batch is chosen by
-- STAGE2D_SWEEP_BATCH ("index/count", default "1/1"); its figures go to
-- standard output and, when STAGE2D_SWEEP_FIGURES names a file, into it for
-- the sweep's summary.

local T = testkit
local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)") or "./"
local K = dofile(here .. "SweepKit.lua")

local spec = os.getenv("STAGE2D_SWEEP_BATCH") or "1/1"
local index, count = spec:match("^(%d+)/(%d+)$")
index, count = tonumber(index), tonumber(count)

test("every library registers functions the sweep finds", function()
    local per = {}
    for _, f in ipairs(K.inventory()) do
        per[f.library] = (per[f.library] or 0) + 1
    end
    for _, name in ipairs(K.libraries) do
        T.ok((per[name] or 0) > 0, name .. " has functions")
    end
end)

local figuresPath = os.getenv("STAGE2D_SWEEP_FIGURES")
if figuresPath then
    os.remove(figuresPath) -- written again only when the batch finishes
end

test("every function of the batch answers bad argument lists", function()
    local started = os.time()
    K.useFailingFiles(T.tempdir())
    local figures = K.run(K.batch(K.inventory(), index, count), "batch " .. spec)
    local line = string.format("sweep batch %s: %d functions called, %d calls made, %d script errors raised, "
        .. "%d with a well-typed argument list, %d skipped, %d open defects left out, 0 crashes (%d s)", spec,
        figures.functions, figures.calls, figures.raised, figures.probed, figures.skipped, figures.open,
        os.time() - started)
    io.write(line, "\n")
    if figuresPath then
        local out = assert(io.open(figuresPath, "w"))
        out:write(string.format("%d %d %d %d %d %d\n", figures.functions, figures.calls, figures.raised,
            figures.probed, figures.skipped, figures.open))
        out:close()
    end
    T.ok(figures.functions > 0, "the batch called functions")
    T.ok(figures.raised < figures.calls, "some calls returned")
end)
