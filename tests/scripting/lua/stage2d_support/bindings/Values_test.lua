-- Value records, their fields and make functions, and the matrix stack.

local T = testkit

test("colour makers keep the low byte and convert to floats", function()
    local c = ccc3(256, -1, 1.9)
    T.eq(c.r, 0)
    T.eq(c.g, 255)
    T.eq(c.b, 1)
    local f = ccc4FFromccc3B(ccc3(255, 0, 51))
    T.eq(f.r, 1)
    T.eq(f.g, 0)
    T.near(f.b, 0.2, 1e-6)
    T.eq(f.a, 1)
    local g = ccc4FFromccc4B(ccc4(0, 255, 0, 51))
    T.near(g.a, 0.2, 1e-6)
    T.eq(ccc4FEqual(ccc4f(1, 0.5, 0, 1), ccc4f(1, 0.5, 0, 1)), true)
    T.eq(ccc4FEqual(ccc4f(1, 0.5, 0, 1), ccc4f(1, 0.5, 0, 0.5)), false)
    T.raises(function() return ccc4FEqual(ccc4f(1, 1, 1, 1), nil) end, "'value' expected")
end)

test("records start zeroed; new_local ones are collected, new ones are not", function()
    for _, name in ipairs({ "ccColor3B", "ccColor4B", "ccColor4F", "ccVertex2F", "ccVertex3F", "ccTex2F",
        "ccPointSprite", "ccQuad2", "ccQuad3", "ccV2F_C4B_T2F", "ccV2F_C4F_T2F", "ccV3F_C4B_T2F",
        "ccV2F_C4B_T2F_Quad", "ccV3F_C4B_T2F_Quad", "ccV2F_C4F_T2F_Quad", "ccBlendFunc", "ccT2F_Quad",
        "ccAnimationFrameData" }) do
        local class = _G[name]
        T.eq(tolua.type(class()), name)
        T.eq(tolua.type(class:new_local()), name)
        local kept = class:new()
        T.eq(tolua.type(kept), name)
        T.ok(rawget(class, "delete") == nil, name .. " has no delete")
        -- nothing frees a "new" record but native code; hand it to the collector
        tolua.takeownership(kept)
    end
    T.eq(vertex3(1, 2, 3).z, 3)
    T.eq(tex2(0.5, 0.25).v, 0.25)
    T.eq(vertex2(-1, 4).x, -1)
    local frame = ccAnimationFrameData()
    T.eq(frame.size.width, 0)
    T.eq(frame.delay, 0)
end)

test("record fields alias their owner and are set by copy", function()
    local sprite = ccPointSprite()
    local pos = sprite.pos
    pos.x = 5
    T.eq(sprite.pos.x, 5)
    sprite.color = ccc4(1, 2, 3, 4)
    T.eq(sprite.color.a, 4)
    local frame = ccAnimationFrameData()
    frame.size = CCSizeMake(3, 4)
    T.eq(frame.size.height, 4)
    T.raises(function() frame.size = ccp(1, 2) end,
        "invalid type in variable assignment.\n     value is 'CCPoint'; 'CCSize' expected.")
    T.raises(function() frame.size = nil end, "invalid type in variable assignment.")
    local quad = ccV3F_C4B_T2F_Quad()
    quad.tl.vertices.y = 9
    T.eq(quad.tl.vertices.y, 9)
    T.eq(quad.bl.vertices.y, 0)
    local blend = ccBlendFunc()
    blend.src = GL_SRC_ALPHA
    blend.dst = GL_ONE_MINUS_SRC_ALPHA
    T.eq(blend.src, 770)
    T.eq(blend.dst, 771)
    T.raises(function() return ccPointSprite.pos end)
end)

test("the matrix stack: indexes 0 to 15, load, multiply and read back", function()
    T.eq(rawget(kmMat4, "new"), nil)
    local m = T.matrix()
    for i = 0, 15 do
        m.mat[i] = (i % 5 == 0) and 1 or 0
    end
    m.mat[12] = 7
    T.eq(m.mat[15], 1)
    T.raises(function() return m.mat[16] end, "array indexing out of range.")
    T.raises(function() return m.mat[-1] end, "array indexing out of range.")
    T.raises(function() m.mat.x = 1 end, "invalid type in array indexing.")
    kmGLMatrixMode(0x1700)
    kmGLPushMatrix()
    kmGLLoadMatrix(m)
    kmGLTranslatef(1, 0, 0)
    local out = T.matrix()
    kmGLGetMatrix(0x1700, out)
    T.eq(out.mat[12], 8)
    kmGLLoadIdentity()
    kmGLMultMatrix(m)
    kmGLScalef(2, 2, 2)
    kmGLGetMatrix(0x1700, out)
    T.eq(out.mat[0], 2)
    T.eq(out.mat[12], 7)
    kmGLPopMatrix()
end)
