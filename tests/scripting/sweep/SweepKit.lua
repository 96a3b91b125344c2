-- The generated argument sweep: finds every function the script libraries
-- register (class tables, module tables, globals; a name registered again by
-- a later library belongs to that one), learns for each a well-typed
-- argument list from the argument errors the bindings raise, and then calls
-- it with that list changed in one place at a time: nil, each wrong type,
-- extreme numbers, empty and huge strings, a freed object, an object of
-- another class, the class table. Every call must return or raise a script
-- error; a crash, a sanitizer report, a hang or an exit ends the run.

local T = testkit
local N = testkit.sweepkit
local K = {}

local registry = debug.getregistry()

-- The libraries in the order the client opens them; functions the host
-- itself registers count as Stage2d's.
K.libraries = { "Stage2d", "Extensions", "MGLib", "SystemLib", "MGDataEyeLib", "GameBaseLib", "SdkLib" }

-- Run in the scratch state after each library opens, and in this state:
-- "kind\towner\tname\tidentity" for every registered function.
K.walker = [[
local reg = debug.getregistry()
local out = {}
local classes = {}
for k, v in pairs(reg) do
    if type(k) == "string" and type(v) == "table" and reg[v] == k and not k:find("^const ") then
        classes[v] = true
        for name, fn in pairs(v) do
            if type(name) == "string" and type(fn) == "function" and not name:find("^__")
                and (name:sub(1, 1) ~= "." or name == ".call") then
                out[#out + 1] = "class\t" .. k .. "\t" .. name .. "\t" .. tostring(fn)
            end
        end
    end
end
for name, v in pairs(_G) do
    if type(name) == "string" then
        if type(v) == "function" then
            out[#out + 1] = "global\t_G\t" .. name .. "\t" .. tostring(v)
        elseif type(v) == "table" and not classes[v] and v ~= _G then
            for fname, fn in pairs(v) do
                if type(fname) == "string" and type(fn) == "function" then
                    out[#out + 1] = "module\t" .. name .. "\t" .. fname .. "\t" .. tostring(fn)
                end
            end
        end
    end
end
return out
]]

-- What the test runner itself adds to this state.
local function runnerOwned(kind, owner, name)
    return owner == "testkit" or (kind == "global" and (name == "test" or name == "__G__TRACKBACK__"))
end

-- Functions that end or block the process by design, each with its reason.
-- Nothing that merely crashes belongs here.
K.skip = {
    ["CCDirector.end"] = "ends the director; the client's main loop and the process end with it",
    ["CCDirector.endToLua"] = "the same as end",
}

-- Open defects: functions whose crash is known and not yet fixed at its
-- source, each with the call that fails. Not a place for anything else; the
-- batches report how many they left out.
K.open = {}

local function openDefect(f)
    return K.open[f.owner .. "." .. f.name] ~= nil
end

local function resolve(kind, owner, name)
    if kind == "class" then
        return registry[owner] and rawget(registry[owner], name)
    elseif kind == "module" then
        local m = rawget(_G, owner)
        return type(m) == "table" and rawget(m, name) or nil
    end
    return rawget(_G, name)
end

-- Every registered function: { library, kind, owner, name, fn }, in library
-- order, then by owner and name.
function K.inventory()
    local found = N.registrations(K.walker)
    local library = {}
    for _, lib in ipairs(found.libraries) do
        for _, key in ipairs(lib.entries) do
            library[key] = lib.name
        end
    end
    local baseline = {}
    for _, key in ipairs(found.baseline) do
        baseline[key] = true
    end
    local order = {}
    for i, name in ipairs(K.libraries) do
        order[name] = i
    end
    local list = {}
    for _, line in ipairs(loadstring(K.walker)()) do
        local kind, owner, name = line:match("^([^\t]*)\t([^\t]*)\t([^\t]*)\t")
        local key = kind .. "\t" .. owner .. "\t" .. name
        local lib = library[key]
        if not lib and not baseline[key] and not runnerOwned(kind, owner, name) then
            lib = "Stage2d"
        end
        local fn = lib and resolve(kind, owner, name)
        if type(fn) == "function" then
            list[#list + 1] = { library = lib, kind = kind, owner = owner, name = name, fn = fn }
        end
    end
    table.sort(list, function(a, b)
        if a.library ~= b.library then
            return order[a.library] < order[b.library]
        end
        if a.owner ~= b.owner then
            return a.owner < b.owner
        end
        return a.name < b.name
    end)
    return list
end

-- The inventory's share of batch `index` of `count`: whole owners (a class
-- or module with all its functions), the largest first, each to the batch
-- with the fewest functions so far.
function K.batch(list, index, count)
    local owners, byOwner = {}, {}
    for _, f in ipairs(list) do
        local key = f.library .. "\t" .. f.owner
        if not byOwner[key] then
            byOwner[key] = {}
            owners[#owners + 1] = key
        end
        table.insert(byOwner[key], f)
    end
    table.sort(owners, function(a, b)
        if #byOwner[a] ~= #byOwner[b] then
            return #byOwner[a] > #byOwner[b]
        end
        return a < b
    end)
    local load, mine = {}, {}
    for i = 1, count do
        load[i] = 0
    end
    for _, key in ipairs(owners) do
        local best = 1
        for i = 2, count do
            if load[i] < load[best] then
                best = i
            end
        end
        load[best] = load[best] + #byOwner[key]
        if best == index then
            mine[#mine + 1] = byOwner[key]
        end
    end
    return mine
end

-- ---------------------------------------------------------------- objects

local function className(v)
    if type(v) ~= "userdata" then
        return nil
    end
    local name = tolua.type(v)
    return type(registry[name]) == "table" and name or nil
end

-- Whether class `name` is `base` or derives from it (tolua++ keeps every
-- ancestor of a class in its "tolua_super" entry).
local function derives(name, base)
    if name == base then
        return true
    end
    local super = registry.tolua_super and registry.tolua_super[registry[name]]
    return type(super) == "table" and super[base] == true
end

local function isa(v, base)
    local name = className(v)
    return name ~= nil and derives(name, base)
end

local classNames
local function allClasses()
    if not classNames then
        classNames = {}
        for k, v in pairs(registry) do
            if type(k) == "string" and type(v) == "table" and registry[v] == k and not k:find("^const ") then
                classNames[#classNames + 1] = k
            end
        end
        table.sort(classNames)
    end
    return classNames
end

local subclassCache = {}
local function subclasses(base)
    if not subclassCache[base] then
        local list = {}
        for _, name in ipairs(allClasses()) do
            if name ~= base and derives(name, base) then
                list[#list + 1] = name
            end
        end
        subclassCache[base] = list
    end
    return subclassCache[base]
end

-- Objects scripts cannot make through a library function, and the root
-- class, which has no constructor of its own: any engine object will do.
local special = {
    kmMat4 = function() return T.matrix() end,
    CCTouch = function() return T.newTouch() end,
    CCObject = function() return CCNode:create() end,
}

local cache = {} -- type -> a live object of it
local making = {}

local ctorNames = { "create", "new_local", ".call", "node" }

-- Constructor-like functions of a class: the usual names first, then other
-- "create..." names; singletons ("shared...", "get...Instance") last, and
-- not at all for a fresh object.
local function constructors(class, fresh)
    local list, seen = {}, {}
    for _, n in ipairs(ctorNames) do
        if type(rawget(class, n)) == "function" then
            list[#list + 1] = n
            seen[n] = true
        end
    end
    local more = {}
    for n, f in pairs(class) do
        if type(n) == "string" and type(f) == "function" and not seen[n] then
            if n:find("^create") or (not fresh and (n:find("^[sS]hared") or n:find("^get.*Instance$"))) then
                more[#more + 1] = n
            end
        end
    end
    table.sort(more)
    for _, n in ipairs(more) do
        list[#list + 1] = n
    end
    return list
end

local probe -- below

-- A live object of the type (from the cache unless fresh), made by probing
-- the constructors of the type and of its subclasses; nil if none works.
local function instanceOf(typeName, depth, fresh)
    depth = depth or 0
    typeName = typeName:gsub("^const ", "")
    local cached = cache[typeName]
    if not fresh and cached and N.alive(cached) then
        return cached
    end
    if special[typeName] then
        local v = special[typeName]()
        cache[typeName] = v
        return v
    end
    if depth > 3 or making[typeName] or type(registry[typeName]) ~= "table" then
        return nil
    end
    making[typeName] = true
    local candidates = { typeName }
    for i, name in ipairs(subclasses(typeName)) do
        if i > 12 then
            break
        end
        candidates[#candidates + 1] = name
    end
    local result
    for _, name in ipairs(candidates) do
        local class = registry[name]
        for _, ctor in ipairs(constructors(class, fresh)) do
            local args = { class, n = 1 }
            local ok, value = probe(rawget(class, ctor), args, depth + 1)
            if ok and isa(value, typeName) and N.alive(value) then
                result = value
                break
            end
        end
        if result then
            break
        end
    end
    making[typeName] = nil
    if result and not fresh then
        cache[typeName] = result
    end
    return result
end

-- A freed object of the type (or of any engine class when the type has
-- none that can be freed): made in a pool of its own that is then emptied.
-- A value of the type is emptied as one is whose owner died or that was
-- deleted.
local deadCache = {}
local function deadOf(typeName)
    typeName = (typeName or "CCObject"):gsub("^const ", "")
    local d = deadCache[typeName]
    if d ~= nil then
        return d or nil
    end
    N.pushPool()
    local v = instanceOf(typeName, 1, true)
    T.drain()
    if v ~= nil and N.alive(v) and not isa(v, "CCObject") then
        v = N.emptied(v)
    end
    if v == nil or N.alive(v) then
        deadCache[typeName] = false
        if typeName ~= "CCObject" then
            return deadOf("CCObject")
        end
        return nil
    end
    deadCache[typeName] = v
    return v
end

-- An object of a class unrelated to the type.
local strangers = { "CCArray", "CCNode", "CCDictionary", "MGNetStream", "CCString" }
local function strangerTo(typeName)
    for _, name in ipairs(strangers) do
        if type(registry[name]) == "table" and not derives(name, typeName or "") and
            not derives(typeName or "", name) then
            local v = instanceOf(name, 1)
            if v then
                return v
            end
        end
    end
    return nil
end

-- ---------------------------------------------------------------- probing

-- The place and the type an argument error names, or nil for any other
-- error (the call got past the argument checks).
local function expected(err)
    err = tostring(err)
    local k, want = err:match("argument #(%d+) is '[^']*'; '([^']*)' expected")
    if k then
        return tonumber(k), want
    end
    k, want = err:match("argument #(%d+) is array of '[^']*'; array of '([^']*)' expected")
    if k then
        return tonumber(k), "array of " .. want
    end
    k, want = err:match("bad argument #(%d+) to '[^']*' %(([%w_ ]-) expected")
    if k then
        return tonumber(k), want
    end
    return nil
end

local function valueFor(want, depth, attempt)
    local array = want:match("^array of (.*)$")
    if array then
        local v = valueFor(array, depth, attempt)
        return v ~= nil and { v, v } or nil
    end
    if want == "number" then
        return 1
    elseif want == "string" then
        return "a"
    elseif want == "boolean" then
        return true
    elseif want == "table" then
        return {}
    elseif want == "function" or want == "LUA_FUNCTION" then
        return function() end
    elseif want == "value" or want == "userdata" then
        return instanceOf("CCObject", depth) or 1
    end
    local name = want:gsub("^const ", "")
    if attempt == 1 then
        return instanceOf(name, depth)
    elseif attempt == 2 then
        return registry[name] -- a class function wants the class table
    end
    return nil
end

-- Completes args (a list with n) into one the function's argument checks
-- accept, calling it as it goes. Answers whether one was found and the
-- first result of the call that passed.
probe = function(fn, args, depth)
    local attempts = {}
    for _ = 1, 24 do
        local results = { pcall(fn, unpack(args, 1, args.n)) }
        if results[1] then
            return true, results[2]
        end
        local k, want = expected(results[2])
        if not k then
            return true, nil
        end
        if want == "[no object]" or want == "no object" or want == "no value" then
            if k - 1 >= args.n then
                return false
            end
            args.n = k - 1
        else
            attempts[k] = (attempts[k] or 0) + 1
            local v = valueFor(want, depth or 0, attempts[k])
            if v == nil then
                return false
            end
            args[k] = v
            if k > args.n then
                args.n = k
            end
        end
    end
    return false
end

-- ---------------------------------------------------------------- failing files

-- Content a game downloads may fail in: particle files failing each way
-- they can (an emitter type neither mode has, an embedded picture that
-- does not decode, a texture that is not there and nothing embedded), a
-- layout whose systems name each, and a time line whose creater makes that
-- layout. Every function whose well-typed argument list takes a string is
-- called with each of their names in each such place inside a script timer
-- (the scheduler's update), as a game's timer would make them.
local failingFolder

local function writeFailingFiles()
    local function particleFile(emitterType, texture, embedded)
        return '<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>'
            .. "<key>maxParticles</key><integer>10</integer><key>particleLifespan</key><real>1</real>"
            .. "<key>emitterType</key><integer>" .. emitterType .. "</integer>"
            .. "<key>textureFileName</key><string>" .. texture .. "</string>"
            .. "<key>textureImageData</key><string>" .. embedded .. "</string></dict></plist>"
    end
    local f = failingFolder
    T.writefile(f .. "emitter.plist", particleFile(2, "", ""))
    -- zlib of a line of text: inflates, and is no picture
    T.writefile(f .. "picture.plist", particleFile(0, "missing.png", "eJwrycgsVgCivHyFgszkktKiVB2F/LycSoXy/KKUYgCqwwsr"))
    T.writefile(f .. "texture.plist", particleFile(0, "missing.png", ""))
    local systems = ""
    for _, name in ipairs({ "emitter", "picture", "texture" }) do
        systems = systems .. '<ParticleSystemQuad plist="' .. f .. name .. '.plist"/><ParticleSystem plist="' .. f
            .. name .. '.plist"/>'
    end
    T.writefile(f .. "particles.xml", "<UI><Node><Childs>" .. systems .. "</Childs></Node></UI>")
    T.writefile(f .. "line.xml", '<Root><TimeLine duration="2"><Binder><Node/></Binder><Creaters><Node file="' .. f
        .. 'particles"/></Creaters></TimeLine></Root>')
end

-- The names the sweep hands over in string places, written into `folder`.
function K.useFailingFiles(folder)
    failingFolder = folder
    writeFailingFiles()
    K.failingNames = { folder .. "emitter.plist", folder .. "picture.plist", folder .. "texture.plist",
        folder .. "particles", folder .. "line" }
end

-- Runs work in a script timer of the scheduler, within two frames (the
-- first starts the timer's clock); a call before may have paused the
-- director or stopped its clock, so it runs with them going again, and
-- outside the timer if even then it did not fire. Each frame empties a
-- pool of its own, so what the sweep's calls made lives on as it did
-- without the frames. Answers whether it ran inside.
local function insideTimer(work)
    local director = CCDirector:sharedDirector()
    local scheduler = director:getScheduler()
    director:resume()
    scheduler:setTimeScale(1)
    N.pushPool()
    N.pushPool()
    local ran = false
    local id = scheduler:scheduleScriptFunc(function()
        if not ran then
            ran = true
            work()
        end
    end, 0, false)
    T.frame()
    T.frame()
    scheduler:unscheduleScriptEntry(id)
    if not ran then
        work()
        return false
    end
    return true
end

-- ---------------------------------------------------------------- sweep

-- Well-typed argument lists of functions that raise no argument errors to
-- learn one from (the tolua++ runtime's own table).
K.seeds = {
    ["tolua.cast"] = function() return { CCNode:create(), "CCSprite", n = 2 } end,
    ["tolua.type"] = function() return { CCNode:create(), n = 1 } end,
    ["tolua.getpeer"] = function() return { CCNode:create(), n = 1 } end,
    ["tolua.setpeer"] = function() return { CCNode:create(), {}, n = 2 } end,
    ["tolua.inherit"] = function() return { {}, CCNode:create(), n = 2 } end,
    ["tolua.takeownership"] = function() return { CCPoint:new(1, 2), n = 1 } end,
    ["tolua.releaseownership"] = function() return { CCPoint(1, 2), n = 1 } end,
}

-- The values a cast is tried on: engine objects of several trees, values,
-- a reference into an object, a value of a tree without engine objects, a
-- dead object, a raw pointer.
local function castSubjects()
    local list = {}
    for _, name in ipairs({ "CCNode", "CCSprite", "CCLayerColor", "CCMenuItemLabel", "CCArray", "CCScale9Sprite",
        "CCValueFloat", "CCAANodePos", "CCPoint", "ccColor3B", "kmMat4", "MGNetStream" }) do
        list[#list + 1] = instanceOf(name, 1, true)
    end
    list[#list + 1] = CCSprite:create():getColor()
    list[#list + 1] = deadOf("CCSprite")
    local holder = CCNode:create()
    holder:setUserData(CCNode:create())
    list[#list + 1] = holder:getUserData()
    return list
end

-- Casts every subject to every registered class, each also read-only, and
-- calls the getters of the class on every value a cast gives: a cast must
-- never give a value of a class its object is not.
function K.sweepCasts(cast)
    local calls, raised = 0, 0
    local function call(fn, ...)
        calls = calls + 1
        local results = { pcall(fn, ...) }
        if not results[1] then
            raised = raised + 1
        end
        return results[1], results[2]
    end
    for _, subject in ipairs(castSubjects()) do
        for _, name in ipairs(allClasses()) do
            for _, target in ipairs({ name, "const " .. name }) do
                local ok, value = call(cast, subject, target)
                if ok and value ~= nil then
                    local class = registry[name]
                    for fname, fn in pairs(class) do
                        if type(fname) == "string" and type(fn) == "function" and
                            (fname:find("^get") or fname:find("^is")) then
                            call(fn, value)
                        end
                    end
                end
            end
        end
        T.drain()
    end
    return calls, raised
end

local huge = string.rep("x", 65536)
local nan = 0 / 0

local function badValues(typeName, ownerClass)
    local values = { nil, false, true, 0, -1, 2 ^ 31, 2 ^ 53, 1e308, -1e308, nan, "", huge, {}, function() end }
    local count = 14
    local function add(v)
        if v ~= nil then
            count = count + 1
            values[count] = v
        end
    end
    add(deadOf(typeName))
    add(strangerTo(typeName))
    add(ownerClass)
    values.n = count
    return values
end

-- Calls one function with every argument list of the sweep; answers the
-- calls made and how many raised.
-- What a "new...", "copy...", "Clone" or "CreateValue..." function hands
-- over belongs to the caller,
-- as does the reference "retain" takes: the sweep gives it back as a script
-- should.
local function freeing(fn, retains)
    return function(...)
        local results = { pcall(fn, ...) }
        if not results[1] then
            error(results[2], 0)
        end
        local v = results[2]
        if retains then
            v = ...
        end
        if className(v) and N.alive(v) then
            local free = (not retains and v.delete) or v.release
            if free then
                pcall(free, v)
            end
        end
        return unpack(results, 2)
    end
end

function K.sweepFunction(f)
    local ownerClass = f.kind == "class" and registry[f.owner] or nil
    -- "new" of a class with neither "delete" nor "release" (an engine
    -- object's inherited one counts) makes what a script can never free:
    -- called only with a self it refuses
    local unfreeable = f.name == "new" and ownerClass
        and not (ownerClass.delete or ownerClass.release or derives(f.owner, "CCObject"))
    local handsOver = (f.name:find("^new") and f.name ~= "new_local") or f.name:find("^copy")
        or f.name == "Clone" or f.name:find("^CreateValue")
    if handsOver or f.name == "retain" then
        f = { kind = f.kind, owner = f.owner, name = f.name, fn = freeing(f.fn, f.name == "retain") }
    end
    if unfreeable then
        local calls, raised = 0, 0
        for _, self in ipairs({ false, 0, "", {}, deadOf(f.owner) or false }) do
            calls = calls + 1
            if not pcall(f.fn, self) then
                raised = raised + 1
            end
        end
        return calls, raised, false
    end
    local args
    if f.kind == "class" then
        args = { ownerClass, n = 1 }
    else
        args = { n = 0 }
    end
    local seed = K.seeds[f.owner .. "." .. f.name]
    local probed
    if seed then
        args = seed()
        probed = true
    else
        probed = probe(f.fn, args, 0)
    end
    if not probed then
        -- no well-typed list: the bad values go into the places it has
        args.n = math.max(args.n, 1)
    end
    -- an argument of self's own kind is another object: a container given
    -- itself makes a reference cycle (a leak), not a test of the argument
    for j = 2, args.n do
        local name = className(args[j])
        if name and rawequal(args[j], args[1]) then
            args[j] = instanceOf(name, 1, true) or args[j]
        end
    end
    local calls, raised = 0, 0
    local function call(list, n)
        calls = calls + 1
        if not pcall(f.fn, unpack(list, 1, n)) then
            raised = raised + 1
        end
    end
    call({}, 0)
    for place = 1, args.n + 1 do
        local typeName = className(args[place])
        if place == 1 and ownerClass then
            typeName = typeName or f.owner
        end
        local values = badValues(typeName, ownerClass)
        for i = 1, values.n do
            local list = {}
            for j = 1, args.n do
                list[j] = args[j]
            end
            -- the baseline's objects may have been freed by earlier calls
            for j = 1, args.n do
                local name = className(list[j])
                if name and not N.alive(list[j]) then
                    list[j] = instanceOf(name) or list[j]
                end
            end
            list[place] = values[i]
            call(list, math.max(args.n, place))
        end
    end
    -- the failing files' names in each string place, and one past the
    -- list (an overload taking a name beside the one that took the list:
    -- create() and create(file)), inside a timer
    local places = {}
    for j = 1, probed and K.failingNames and args.n or 0 do
        if type(args[j]) == "string" then
            places[#places + 1] = j
        end
    end
    if probed and K.failingNames then
        places[#places + 1] = args.n + 1
    end
    if #places > 0 then
        writeFailingFiles() -- afresh: a call before may have written over them
        insideTimer(function()
            for _, place in ipairs(places) do
                for _, name in ipairs(K.failingNames) do
                    local list = {}
                    for j = 1, args.n do
                        list[j] = args[j]
                        local class = className(list[j])
                        if class and not N.alive(list[j]) then
                            list[j] = instanceOf(class) or list[j]
                        end
                    end
                    list[place] = name
                    call(list, math.max(args.n, place))
                end
            end
        end)
    end
    if f.owner == "tolua" and f.name == "cast" then
        local more, refused = K.sweepCasts(f.fn)
        calls, raised = calls + more, raised + refused
    end
    return calls, raised, probed
end

-- Sweeps the batch; answers its figures.
function K.run(batch, label)
    local figures = { functions = 0, calls = 0, raised = 0, probed = 0, skipped = 0, open = 0 }
    N.quiet(true)
    for _, owner in ipairs(batch) do
        cache, deadCache = {}, {}
        for _, f in ipairs(owner) do
            local id = f.library .. ":" .. f.owner .. "." .. f.name
            local only = os.getenv("STAGE2D_SWEEP_ONLY") -- a pattern, for chasing one defect
            if only and not id:find(only) then
                figures.skipped = figures.skipped + 1
            elseif K.skip[f.owner .. "." .. f.name] then
                figures.skipped = figures.skipped + 1
            elseif openDefect(f) then
                figures.open = figures.open + 1
            else
                if os.getenv("STAGE2D_SWEEP_TRACE") then
                    io.stderr:write("sweep: ", id, "\n")
                    io.stderr:flush()
                end
                N.watchdog(60, label .. " " .. id)
                local calls, raised, probed = K.sweepFunction(f)
                figures.functions = figures.functions + 1
                figures.calls = figures.calls + calls
                figures.raised = figures.raised + raised
                if probed then
                    figures.probed = figures.probed + 1
                end
            end
        end
        -- whatever the owner's calls left to run or to free
        N.watchdog(60, label .. " after " .. owner[1].owner)
        T.drain()
        T.frame()
        T.drain()
        collectgarbage("collect")
    end
    N.watchdog(0)
    N.quiet(false)
    return figures
end

return K
